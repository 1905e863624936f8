#!/usr/bin/env python3
"""The android build with what it takes from outside the tree found elsewhere.

Copies stb's headers and the soft-float libgcc.a into a folder of the test's own, configures a
fresh build of the tree with the same toolchain and CELESTROVA_STB_INCLUDE_DIR and
CELESTROVA_ANDROID_LIBGCC naming the copies, and builds the module: its compile and link commands
must use the copies and nothing of the usual places, and the library must be byte for byte the
one the usual places gave. A copy that lacks the file must stop the configure, naming the
variable.

usage: outside_files_test.py --source DIR --toolchain FILE --cmake CMAKE --ninja NINJA
                             --stb-include DIR --libgcc FILE --artifact LIB --scratch DIR
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys


def sha256(path: str) -> str:
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for opt in (
        "--source",
        "--toolchain",
        "--cmake",
        "--ninja",
        "--stb-include",
        "--libgcc",
        "--artifact",
        "--scratch",
    ):
        ap.add_argument(opt, required=True)
    args = ap.parse_args()

    shutil.rmtree(args.scratch, ignore_errors=True)
    elsewhere = os.path.join(args.scratch, "elsewhere")
    shutil.copytree(os.path.join(args.stb_include, "stb"), os.path.join(elsewhere, "include", "stb"))
    os.makedirs(os.path.join(elsewhere, "lib"))
    libgcc = os.path.join(elsewhere, "lib", "libgcc.a")
    shutil.copyfile(args.libgcc, libgcc)
    empty = os.path.join(args.scratch, "empty")
    os.makedirs(empty)

    def configure(build: str, stb: str, gcc: str) -> "subprocess.CompletedProcess[str]":
        return subprocess.run(
            [
                args.cmake,
                "-S",
                args.source,
                "-B",
                build,
                "-G",
                "Ninja",
                "-DCMAKE_MAKE_PROGRAM=" + args.ninja,
                "--toolchain",
                args.toolchain,
                "-DCMAKE_BUILD_TYPE=MinSizeRel",
                "-DCELESTROVA_ANDROID=ON",
                "-DCELESTROVA_STB_INCLUDE_DIR=" + stb,
                "-DCELESTROVA_ANDROID_LIBGCC=" + gcc,
            ],
            capture_output=True,
            text=True,
        )

    failures = []
    build = os.path.join(args.scratch, "build")
    run = configure(build, os.path.join(elsewhere, "include"), libgcc)
    if run.returncode != 0:
        sys.exit("FAIL: the configure with the copies failed:\n" + run.stdout + run.stderr)
    run = subprocess.run([args.cmake, "--build", build, "--target", "Celestrova"], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("FAIL: the module did not build with the copies:\n" + run.stdout + run.stderr)
    commands = subprocess.run(
        [args.ninja, "-C", build, "-t", "commands", "src/libCelestrova.so"], capture_output=True, text=True
    ).stdout
    stb_inputs = subprocess.run([args.ninja, "-C", build, "-t", "deps"], capture_output=True, text=True).stdout
    if libgcc not in commands:
        failures.append("the link does not use the copied libgcc.a")
    if args.libgcc in commands:
        failures.append("the link still names " + args.libgcc)
    stb_used = [line.strip() for line in stb_inputs.splitlines() if line.strip().endswith("stb_sprintf.h")]
    if not stb_used or any(
        os.path.realpath(p) != os.path.realpath(os.path.join(elsewhere, "include", "stb", "stb_sprintf.h"))
        for p in stb_used
    ):
        failures.append("stb_sprintf.h is read from %s, not the copy" % (stb_used or "nowhere"))
    built = os.path.join(build, "src", "libCelestrova.so")
    if not os.path.isfile(built) or sha256(built) != sha256(args.artifact):
        failures.append("the library built from the copies differs from " + args.artifact)

    for what, stb, gcc, named in (
        ("no stb/stb_sprintf.h", empty, libgcc, "CELESTROVA_STB_INCLUDE_DIR"),
        (
            "no libgcc.a",
            os.path.join(elsewhere, "include"),
            os.path.join(empty, "libgcc.a"),
            "CELESTROVA_ANDROID_LIBGCC",
        ),
    ):
        run = configure(os.path.join(args.scratch, "refused"), stb, gcc)
        if run.returncode == 0 or named not in run.stderr:
            failures.append(
                "a copy with %s: the configure %s"
                % (what, "went on" if run.returncode == 0 else "failed without naming " + named)
            )
        shutil.rmtree(os.path.join(args.scratch, "refused"), ignore_errors=True)

    for f in failures:
        print("FAIL  " + f)
    if not failures:
        print(
            "stb's headers and libgcc.a found in %s: the same library, byte for byte; a copy without them "
            "stops the configure" % elsewhere
        )
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
