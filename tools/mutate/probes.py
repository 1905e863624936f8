"""Probes: small programs that run the module's code on chosen values, built once with the sources
as they are and once with a mutant, so that an "equivalent" verdict resting on values (numbers
past a type's range, signed zeros, what a format directive reads, the state the exported globals
show) is shown by the same output, not argued.

A probe is a C++ file in tests/mutate/probes/. It includes the module's sources it runs (such as
`#include "sky/frame.cpp"`, which puts their file-local functions in reach), defines what they
need of the rest of the module, and prints a line for each value it tries. Its comment lines
`// probe: FILE:LINE:COLUMN KIND: CHANGE`, as `scripts/mutate --list` prints a mutant, name the
mutants it is for. It is compiled with the host32 build's flags for the mutated file (from the
first worker tree's compile_commands.json), against a copy of src/ holding the mutant and against
src/ itself; the two outputs must be the same. Both outputs are kept in build/mutate/probes/, and
the outcome (lines, digest, the first difference) in the mutant's result as its "probe" field.
"""

import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import tempfile
from typing import Dict, List, Optional, Tuple

from run import Record, Results, Site

PROBE_FOLDER = os.path.join("tests", "mutate", "probes")
_NAMED = re.compile(r"^//\s*probe:\s*(\S+:\d+:\d+)\s+(.*\S)\s*$")
_TIMEOUT = 120.0


def _key(place: str, text: str) -> str:
    return place + " " + " ".join(text.split())


def site_key(site: Site) -> str:
    m = site.mutant
    return _key(f"{m.path}:{m.line}:{m.column}", f"{m.kind}: {m.change}")


def probe_files(repo: str) -> Dict[str, List[str]]:
    """Each probe's path and the keys of the mutants it names."""
    folder = os.path.join(repo, PROBE_FOLDER)
    found: Dict[str, List[str]] = {}
    if not os.path.isdir(folder):
        return found
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".cpp"):
            continue
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as stream:
            named = [_NAMED.match(line) for line in stream]
        found[path] = [_key(m.group(1), m.group(2)) for m in named if m]
    return found


def _compile_database(folder: str) -> List[Record]:
    """The first worker tree's host32 compile commands."""
    database = os.path.join(folder, "trees", "w0", "build", "host32", "compile_commands.json")
    if not os.path.isfile(database):
        raise SystemExit(f"mutate: no {database}: run scripts/mutate once first, which builds the worker trees")
    with open(database) as stream:
        entries: List[Record] = json.load(stream)
    return entries


def _compile_command(entries: List[Record], relative: str) -> List[str]:
    """The host32 compiler and flags the module's build uses for one of its sources."""
    wanted = [e for e in entries if os.path.normpath(os.path.join(e["directory"], e["file"])).endswith(relative)]
    module = [e for e in wanted if "Celestrova.dir" in e.get("output", e.get("command", ""))]
    if not (module or wanted):
        raise SystemExit(f"mutate: the host32 build compiles no {relative}")
    words = shlex.split((module or wanted)[0]["command"])
    out, skip = [], False
    for k, word in enumerate(words):
        if skip:
            skip = False
            continue
        if word in ("-o", "-MT", "-MF"):
            skip = True
            continue
        if word in ("-c", "-MD") or (k > 0 and word.endswith(relative)):
            continue
        out.append(word)
    return out


def _build_and_run(command: List[str], src: str, probe: str, exe: str) -> Tuple[bool, str]:
    """(ran, output or what went wrong) of the probe built against the sources in `src`."""
    build = subprocess.run(
        command[:1] + ["-I", src] + command[1:] + [probe, "-o", exe, "-lm"], capture_output=True, text=True
    )
    if build.returncode != 0:
        return False, "the probe does not build:\n" + build.stdout + build.stderr
    try:
        run = subprocess.run([exe], capture_output=True, text=True, timeout=_TIMEOUT)
    except subprocess.TimeoutExpired:
        return False, f"the probe ran past {_TIMEOUT:.0f} seconds"
    if run.returncode != 0:
        return False, f"the probe exited with {run.returncode}:\n" + run.stdout[-2000:] + run.stderr[-2000:]
    return True, run.stdout


def _first_difference(original: str, mutant: str) -> str:
    a, b = original.splitlines(), mutant.splitlines()
    for k in range(max(len(a), len(b))):
        x = a[k] if k < len(a) else "(none)"
        y = b[k] if k < len(b) else "(none)"
        if x != y:
            return f"line {k + 1}: the module's {x!r}, the mutant's {y!r}"
    return ""


def _unmutated(command: List[str], repo: str, path: str) -> Tuple[bool, str]:
    """(ran, output or what went wrong) of the probe built against src/ itself."""
    with tempfile.TemporaryDirectory() as tmp:
        return _build_and_run(command, os.path.join(repo, "src"), path, os.path.join(tmp, "original"))


def probe(repo: str, folder: str, path: str, site: Site, command: List[str], unmutated: Tuple[bool, str]) -> Record:
    """Runs one probe on one mutant, built with `command`, against its run on the sources
    (`unmutated`, as `_unmutated` gives it): its evidence."""
    relative = site.mutant.path[len("src/") :]
    name = os.path.splitext(os.path.basename(path))[0]
    kept = os.path.join(folder, "probes")
    os.makedirs(kept, exist_ok=True)
    ran, original = unmutated
    if not ran:
        return {"probe": name, "same": False, "error": "on the module's sources: " + original}
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "src")
        shutil.copytree(os.path.join(repo, "src"), copy)
        with open(os.path.join(copy, relative), "w", encoding="utf-8", newline="") as stream:
            stream.write(site.text)
        ran, mutated = _build_and_run(command, copy, path, os.path.join(tmp, "mutant"))
    if not ran:
        return {"probe": name, "same": False, "error": "on the mutant: " + mutated}
    for which, text in (("original", original), (site.id, mutated)):
        with open(os.path.join(kept, f"{name}.{which}.txt"), "w") as stream:
            stream.write(text)
    evidence: Record = {
        "probe": name,
        "lines": len(original.splitlines()),
        "digest": hashlib.sha256(original.encode()).hexdigest()[:16],
        "same": original == mutated,
    }
    if original != mutated:
        evidence["difference"] = _first_difference(original, mutated)
    return evidence


def run_probes(repo: str, folder: str, sites: List[Site], results: Results, only: Optional[List[str]] = None) -> int:
    """Every probe on every mutant it names; the number of probes that failed or showed a
    difference (a mutant it names that is not made counts too)."""
    by_key = {site_key(s): s for s in sites}
    failures = 0
    # The sources' run depends only on the probe and its command: made once for all its mutants.
    entries: Optional[List[Record]] = None
    unmutated: Dict[Tuple[str, Tuple[str, ...]], Tuple[bool, str]] = {}
    for path, keys in probe_files(repo).items():
        name = os.path.splitext(os.path.basename(path))[0]
        if only and name not in only:
            continue
        if not keys:
            print(f"probe {name}: names no mutant")
            failures += 1
        for key in keys:
            site = by_key.get(key)
            if site is None:
                print(f"probe {name}: no such mutant (the source changed?): {key}")
                failures += 1
                continue
            if entries is None:
                entries = _compile_database(folder)
            command = _compile_command(entries, site.mutant.path[len("src/") :])
            known = (path, tuple(command))
            if known not in unmutated:
                unmutated[known] = _unmutated(command, repo, path)
            evidence = probe(repo, folder, path, site, command, unmutated[known])
            record = results.get(site.id)
            if record is not None:
                kept = {k: v for k, v in record.items() if k not in site.describe() and k != "status"}
                kept["probe"] = evidence
                results.put(site, record["status"], **kept)
            if evidence.get("same"):
                print(f"probe {name}: {key}: the same output ({evidence['lines']} lines, {evidence['digest']})")
            else:
                failures += 1
                why = evidence.get("difference") or evidence.get("error", "")
                print(f"probe {name}: {key}: DIFFERS: {why}")
    return failures
