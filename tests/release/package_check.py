#!/usr/bin/env python3
"""The release package as a player gets it, or the install that lays it out.

--package: runs CPack on the android build into a folder of its own, unpacks
Celestrova-<version>-armeabi-v7a.zip and checks it; then checks copies of it with one fault each
(a notice missing, the library changed, a file missing, a file too many) and requires every one
to be caught. --install: runs `cmake --install` into a fresh prefix and checks the folder.

What is checked: the listing, as the files go onto the phone; the library byte for byte the
checked artifact (SHA-256); the default dome; the project's licence; the notice, with its terms,
of every library the artifact carries (found from the names it exports, the terms read from the
library's own source); a README that names every file; the sample sky's texture database read
by the reader (`celestrova-texdb check` finds no problem) and byte for byte what celestrova-texdb
builds from the sample sky's PNGs. With --sim, `celestrova-sim --check` reads the manifest as
the module does: no line it cannot read, every weather type given a texture by a line that names
it (seen with the database taken away, where each such line names a texture not found), and with
the database no problem at all: every texture named is in it, the dome drawable.

usage: package_check.py (--package BUILD --cpack CPACK | --install BUILD --cmake CMAKE)
                        --artifact LIB --version-header H --dome DFF --license FILE
                        --stb-header H --texdb PROGRAM --sample-sky DIR --scratch DIR [--sim SIM]
"""

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import zipfile
from typing import Callable, Dict, Iterator, List, Optional, Tuple

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "artifact"))
import check_artifact  # noqa: E402

LIBRARY = "libCelestrova.so"
SKY = "texdb/celestrova"
DOME = SKY + "/skybox.dff"
MANIFEST = SKY + "/skyboxes.dat"
DATABASE = [SKY + "/celestrova" + part for part in (".txt", ".dxt.tmb", ".dxt.dat", ".dxt.toc")]
NOTICES = "THIRD-PARTY.txt"
LISTING = sorted([LIBRARY, DOME, MANIFEST, *DATABASE, "README.txt", "LICENSE.txt", NOTICES])
WEATHER_SLOTS = 21  # weather types 0 to 20


def carried_libraries(artifact: str, stb_header: str) -> List[Tuple[str, str]]:
    """(name, terms) of each library whose code the artifact carries, known by the names it exports."""
    with open(artifact, "rb") as f:
        exported = [s.name for s in check_artifact.Elf32(f.read()).symbols if s.exported]
    carried = []
    if any(n.startswith("stbsp_") for n in exported):
        with open(stb_header, encoding="utf-8") as f:
            text = f.read()
        start = text.rfind("This software is available under")
        end = text.rfind("*/")
        if start < 0 or end < start:
            sys.exit("FAIL: %s states no licence at its end" % stb_header)
        carried.append(("stb_sprintf", text[start:end]))
    return carried


def words(text: str) -> str:
    return " ".join(re.sub(r"[-`#*]+", " ", text).split())


def check_folder(top: str, args: argparse.Namespace, carried: List[Tuple[str, str]]) -> List[str]:
    """The failures found in an unpacked package or an install prefix."""
    failures = []
    found = sorted(os.path.relpath(os.path.join(d, f), top) for d, _, fs in os.walk(top) for f in fs)
    if found != LISTING:
        failures.append("listing: holds %s, not %s" % (found, LISTING))

    def read(name: str) -> Optional[bytes]:
        path = os.path.join(top, name)
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def same(name: str, reference: str, what: str) -> None:
        data = read(name)
        with open(reference, "rb") as f:
            expected = f.read()
        if data is None or hashlib.sha256(data).digest() != hashlib.sha256(expected).digest():
            failures.append("%s: not %s (%s)" % (name, what, reference))

    same(LIBRARY, args.artifact, "byte for byte the checked artifact")
    same(DOME, args.dome, "the default dome")
    same("LICENSE.txt", args.license, "the project's licence")

    notices = (read(NOTICES) or b"").decode("utf-8", "replace")
    carried_part = notices.split("\n## ")[1] if "\n## " in notices else ""
    for name, terms in carried:
        section = re.search(r"\n### %s\n(.*?)(?=\n### |\Z)" % re.escape(name), "\n" + carried_part, re.S)
        if not section or words(terms) not in words(section.group(1)):
            failures.append("%s: no notice of %s, which the library carries, with its terms" % (NOTICES, name))

    readme = (read("README.txt") or b"").decode("utf-8", "replace")
    for name in LISTING:
        shown = name if name not in DATABASE[1:] else os.path.basename(name)
        if name != "README.txt" and shown not in readme:
            failures.append("README.txt: does not say what %s is" % name)

    # The sample sky's database: what the reader makes of it, and what the tool builds.
    if all(read(name) is not None for name in DATABASE):
        run = subprocess.run([args.texdb, "check", os.path.join(top, SKY)], capture_output=True, text=True)
        if run.returncode != 0:
            failures.append("the texture database: %s" % (run.stdout + run.stderr).strip().splitlines()[0])
        built = os.path.join(args.scratch, "sample-sky")
        shutil.rmtree(built, ignore_errors=True)
        run = subprocess.run([args.texdb, "build", args.sample_sky, "--out", built], capture_output=True, text=True)
        if run.returncode != 0:
            failures.append("celestrova-texdb build %s: %s" % (args.sample_sky, run.stderr.strip()))
        else:
            for name in DATABASE:
                same(name, os.path.join(built, os.path.basename(name)), "the sample sky's database as built")
    return failures


def check_template(top: str, sim: str, scratch: str) -> List[str]:
    """What celestrova-sim --check makes of the package's manifest and dome, with and without its
    database."""
    settings = os.path.join(scratch, "settings")
    os.makedirs(settings, exist_ok=True)
    failures = []
    whole = subprocess.run([sim, "--check", "--files", top, "--settings", settings], capture_output=True, text=True)
    for line in whole.stdout.splitlines():
        if ": error: " in line:
            failures.append(line)
    if whole.returncode != 0 and not failures:
        failures.append("celestrova-sim --check exited with %d: %s" % (whole.returncode, whole.stderr.strip()))
    # Without the database every line that gives a slot names a texture not found, with the slot.
    bare = os.path.join(scratch, "without-database")
    shutil.rmtree(bare, ignore_errors=True)
    shutil.copytree(top, bare, ignore=shutil.ignore_patterns("celestrova.txt", "celestrova.dxt.*"))
    top = bare
    run = subprocess.run([sim, "--check", "--files", top, "--settings", settings], capture_output=True, text=True)
    if run.returncode not in (0, 1):
        return failures + ["celestrova-sim --check exited with %d: %s" % (run.returncode, run.stderr.strip())]
    manifest = os.path.join(top, MANIFEST)
    with open(manifest, encoding="utf-8") as f:
        lines = f.read().split("\n")
    given: Dict[int, int] = {}  # slot -> line of the template that gives it
    names: Dict[int, str] = {}  # slot -> the weather name the checker gives it
    for line in run.stdout.splitlines():
        if line.startswith(os.path.join(top, DOME)) and ": error: " in line:
            failures.append("the default dome: " + line)
        if not line.startswith(manifest):
            continue
        m = re.match(r".*skyboxes\.dat:(\d+): error: texture \"[^\"]+\" is not in the database \(slot (\d+) gets", line)
        if m:
            given[int(m.group(2))] = int(m.group(1))
            continue
        m = re.match(r".*skyboxes\.dat: error: slot (\d+) \(([A-Z_]+)[,)]", line)
        if m:
            names[int(m.group(1))] = m.group(2)
            continue
        if ": error: " in line and not line.startswith(os.path.join(top, SKY) + ": error: no texture database"):
            failures.append("a line the module cannot read: " + line)
    for slot in range(WEATHER_SLOTS):
        if slot not in given:
            failures.append("%s: no line gives weather type %d a texture" % (MANIFEST, slot))
        elif names.get(slot) and not re.search(r"\b%s\b" % names[slot], lines[given[slot] - 1]):
            failures.append(
                "%s:%d: gives weather type %d without naming it %s" % (MANIFEST, given[slot], slot, names[slot])
            )
    if len(names) != WEATHER_SLOTS:
        failures.append(
            "celestrova-sim --check named %d weather types without texture, not %d" % (len(names), WEATHER_SLOTS)
        )
    return failures


def unpack(archive: str, into: str) -> str:
    shutil.rmtree(into, ignore_errors=True)
    with zipfile.ZipFile(archive) as z:
        z.extractall(into)
    tops = os.listdir(into)
    return os.path.join(into, tops[0]) if len(tops) == 1 else into


def faulty_copies(archive: str, scratch: str) -> Iterator[Tuple[str, str]]:
    """(what, archive) copies of the package with one fault each."""
    with zipfile.ZipFile(archive) as z:
        entries = [(i, z.read(i)) for i in z.infolist()]
    prefix = os.path.commonprefix([i.filename for i, _ in entries if not i.is_dir()])
    prefix = prefix[: prefix.rfind("/") + 1]

    def notice_gone(name: str, data: bytes) -> Optional[bytes]:
        if name != NOTICES:
            return data
        text = data.decode("utf-8")
        start = text.index("\n### stb_sprintf\n")
        return (text[:start] + text[text.index("\n## ", start + 1) :]).encode("utf-8")

    faults: List[Tuple[str, Optional[Callable[[str, bytes], Optional[bytes]]]]] = [
        ("the notice of stb_sprintf removed", notice_gone),
        ("a byte of the library changed", lambda n, d: d[:64] + bytes([d[64] ^ 1]) + d[65:] if n == LIBRARY else d),
        ("the dome missing", lambda n, d: None if n == DOME else d),
        ("a file too many", None),
        ("a template line that does not parse", lambda n, d: d.replace(b"\n5, ", b"\nfive, ") if n == MANIFEST else d),
        (
            "a template line misnaming its weather",
            lambda n, d: d.replace(b"EXTRASUNNY_SF", b"EXTRASUNNY_LA") if n == MANIFEST else d,
        ),
        ("the texture database missing its toc", lambda n, d: None if n == DATABASE[3] else d),
        ("the texture database cut short", lambda n, d: d[:-1] if n == DATABASE[2] else d),
        (
            "a texture of the database changed",
            lambda n, d: d[:4096] + bytes([d[4096] ^ 1]) + d[4097:] if n == DATABASE[2] else d,
        ),
        (
            "a template line naming a texture not in the database",
            lambda n, d: d.replace(b"\n8, sky_rainy", b"\n8, sky_rain") if n == MANIFEST else d,
        ),
    ]
    for what, change in faults:
        path = os.path.join(scratch, "faulty.zip")
        with zipfile.ZipFile(path, "w") as out:
            for info, original in entries:
                name = info.filename[len(prefix) :]
                data = change(name, original) if change is not None and not info.is_dir() else original
                if data is not None:
                    out.writestr(info, data)
            if change is None:
                out.writestr(prefix + "texdb/celestrova/extra.txt", b"stray\n")
        yield what, path


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    mode = ap.add_mutually_exclusive_group(required=True)
    mode.add_argument("--package", metavar="BUILD")
    mode.add_argument("--install", metavar="BUILD")
    ap.add_argument("--cpack")
    ap.add_argument("--cmake")
    for opt in (
        "--artifact",
        "--version-header",
        "--dome",
        "--license",
        "--stb-header",
        "--texdb",
        "--sample-sky",
        "--scratch",
    ):
        ap.add_argument(opt, required=True)
    ap.add_argument("--sim")
    args = ap.parse_args()

    shutil.rmtree(args.scratch, ignore_errors=True)
    os.makedirs(args.scratch)
    carried = carried_libraries(args.artifact, args.stb_header)
    if not carried:
        sys.exit("FAIL: %s exports no stbsp_ name: the library it carries is not seen" % args.artifact)

    if args.install:
        prefix = os.path.join(args.scratch, "prefix")
        run = subprocess.run(
            [args.cmake, "--install", args.install, "--prefix", prefix], capture_output=True, text=True
        )
        if run.returncode != 0:
            sys.exit("FAIL: cmake --install: %s%s" % (run.stdout, run.stderr))
        failures = check_folder(prefix, args, carried)
        for failure in failures:
            print("FAIL  " + failure)
        if not failures:
            print("the install under %s is the package's layout: %s" % (prefix, ", ".join(LISTING)))
        return 1 if failures else 0

    with open(args.version_header, encoding="utf-8") as f:
        found = re.search(r'#define CELESTROVA_VERSION "([0-9.]+)"', f.read())
    if found is None:
        sys.exit("FAIL: %s defines no CELESTROVA_VERSION" % args.version_header)
    version = found.group(1)
    name = "Celestrova-%s-armeabi-v7a.zip" % version
    out = os.path.join(args.scratch, "out")
    run = subprocess.run(
        [args.cpack, "--config", os.path.join(args.package, "CPackConfig.cmake"), "-B", out],
        capture_output=True,
        text=True,
    )
    archive = os.path.join(out, name)
    if run.returncode != 0 or not os.path.isfile(archive):
        sys.exit("FAIL: cpack made no %s: %s%s" % (name, run.stdout, run.stderr))

    top = unpack(archive, os.path.join(args.scratch, "unpacked"))
    failures = check_folder(top, args, carried)
    if args.sim:
        failures += check_template(top, args.sim, args.scratch)
    for failure in failures:
        print("FAIL  " + failure)
    if failures:
        return 1
    print(
        "%s: %s; the library is the checked artifact, the notices name %s; the template reads"
        % (name, ", ".join(LISTING), ", ".join(n for n, _ in carried))
    )

    # Each fault must be caught (the template's only where the simulator reads it).
    missed = 0
    for what, path in faulty_copies(archive, args.scratch):
        unpacked = unpack(path, os.path.join(args.scratch, "faulty"))
        caught = check_folder(unpacked, args, carried)
        if args.sim and "template" in what:
            caught = check_template(unpacked, args.sim, args.scratch)
        print("%-36s %s" % (what, "caught: " + caught[0] if caught else "NOT CAUGHT"))
        missed += not caught
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
