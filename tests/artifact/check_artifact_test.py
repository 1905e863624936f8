#!/usr/bin/env python3
"""Shows that the artifact check catches each fault it is there for.

Builds small shared libraries with the Android build's own compiler, sysroot and link stubs, one
per fault (a missing -Bsymbolic, a compiler helper imported, a stray export, a hard-float ABI, a
memory helper that calls itself...),
and requires the check to fail exactly the checks that fault breaks, and to pass a library that
is built right.

usage: check_artifact_test.py --cc CLANG --target TRIPLE --sysroot DIR --stubs DIR --libgcc FILE
                             [--cxxfilt PROGRAM] [--objdump PROGRAM]
"""

import argparse
import contextlib
import io
import os
import subprocess
import sys
import tempfile
import unittest
from typing import List, Optional, Set, Tuple, Union

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_artifact  # noqa: E402

# The compiler and tools, from the command line.
ARGS = argparse.Namespace()

SOURCE = r"""
#include <stdlib.h>
extern "C" {
int counter;
int get_counter() { return counter; }
void* make(unsigned n) { return malloc(n); }
unsigned halve(unsigned a, unsigned b) { return a / b; }
}
struct Widget { int Go(int x); };
int Widget::Go(int x) { return x + counter; }
int helper(int x) { return x * 2; }
"""

MAP = """{
  global:
    counter; get_counter; make; halve;
    extern "C++" { "helper(int)"; Widget::*; };
  local: *;
};
"""

# Memory helpers beside SOURCE. Right: tail branches to the C library. Wrong: a C body that the
# compiler lowers into a branch to the helper itself, and two helpers that branch to each other.
HELPERS = {
    "right helpers": r"""
__asm__(".text\n.syntax unified\n.thumb\n"
        ".globl __aeabi_memcpy\n.hidden __aeabi_memcpy\n.type __aeabi_memcpy, %function\n.thumb_func\n"
        "__aeabi_memcpy: b.w memcpy\n.size __aeabi_memcpy, . - __aeabi_memcpy\n"
        ".globl __aeabi_memclr\n.hidden __aeabi_memclr\n.type __aeabi_memclr, %function\n.thumb_func\n"
        "__aeabi_memclr: mov r2, r1\nmovs r1, #0\nb.w memset\n.size __aeabi_memclr, . - __aeabi_memclr\n");
""",
    "self-calling helpers": r"""
#include <string.h>
extern "C" __attribute__((visibility("hidden"))) void __aeabi_memcpy(void* d, const void* s, size_t n) {
    memcpy(d, s, n);
}
__asm__(".text\n.syntax unified\n.thumb\n"
        ".globl __aeabi_memset\n.hidden __aeabi_memset\n.type __aeabi_memset, %function\n.thumb_func\n"
        "__aeabi_memset: b.w __aeabi_memclr\n.size __aeabi_memset, . - __aeabi_memset\n"
        ".globl __aeabi_memclr\n.hidden __aeabi_memclr\n.type __aeabi_memclr, %function\n.thumb_func\n"
        "__aeabi_memclr: movs r2, #0\nb.w __aeabi_memset\n.size __aeabi_memclr, . - __aeabi_memclr\n");
""",
}

SOFTFP = ["-mthumb", "-march=armv7-a", "-mfloat-abi=softfp", "-mfpu=vfpv3-d16"]
RIGHT_LINK = ["-Wl,-Bsymbolic", "-Wl,--exclude-libs,ALL", "-Wl,-soname,libCelestrova.so"]

# name, compile flags (replacing the ABI flags when given), link flags (replacing the right ones
# when given), extra link inputs or HELPERS, map, checks that must fail, a text (or texts) the
# failures must show
# (what, compile flags (None: SOFTFP), link flags (None: RIGHT_LINK), extras, version script, the checks that
# fail, the text or texts printed)
Case = Tuple[str, Optional[List[str]], Optional[List[str]], List[str], str, Set[str], Union[None, str, Tuple[str, ...]]]
CASES: List[Case] = [
    ("built right", None, None, ["right helpers"], MAP, set(), None),
    (
        "memory helpers that reach themselves",
        None,
        None,
        ["self-calling helpers"],
        MAP,
        {"helpers"},
        (
            "__aeabi_memcpy reaches itself: __aeabi_memcpy -> __aeabi_memcpy",
            "__aeabi_memclr reaches itself: __aeabi_memclr -> __aeabi_memset -> __aeabi_memclr",
        ),
    ),
    (
        "without -Bsymbolic",
        None,
        ["-Wl,--exclude-libs,ALL", "-Wl,-soname,libCelestrova.so"],
        [],
        MAP,
        {"symbolic"},
        "names counter",
    ),
    ("compiler helper imported (no libgcc.a)", None, None, ["no libgcc"], MAP, {"imports"}, "__aeabi_uidiv"),
    (
        "a name exported beyond the list",
        None,
        None,
        [],
        MAP.replace("halve;", "").replace("local: *;", ""),
        {"exports-extra"},
        "exports halve",
    ),
    (
        "a plain name and a class missing",
        None,
        None,
        [],
        MAP.replace("halve;", "halve; absent_name;").replace("Widget::*;", "Widget::*; Gadget::*;"),
        {"exports-missing"},
        "any member of Gadget",
    ),
    (
        "a C++ name missing",
        None,
        None,
        [],
        MAP.replace('"helper(int)";', '"helper(int)"; "helper(float)";'),
        {"exports-missing"},
        "helper(float)",
    ),
    ("wrong soname", None, ["-Wl,-Bsymbolic", "-Wl,-soname,libOther.so"], [], MAP, {"soname"}, "libOther.so"),
    (
        "hard-float ABI",
        ["--target=armv7a-linux-gnueabihf", "-mthumb", "-mfloat-abi=hard", "-mfpu=vfpv3-d16"],
        None,
        [],
        MAP,
        {"soft-float"},
        None,
    ),
    (
        "text relocations",
        SOFTFP + ["-fno-pic", "-mno-movt"],
        RIGHT_LINK + ["-Wl,-z,notext"],
        [],
        MAP,
        {"textrel"},
        None,
    ),
    ("a C++ runtime needed", None, None, ["libstdc++.so"], MAP, {"needed"}, "libstdc++.so"),
    ("a build path inside", None, RIGHT_LINK + ["-Wl,-rpath,/work/build"], [], MAP, {"rpath"}, "/work/build"),
    (
        "built for x86",
        ["--target=i686-linux-android21"],
        None,
        ["no libgcc"],
        MAP,
        {"arm", "eabi5", "soft-float"},
        None,
    ),
    ("built for 64-bit ARM", ["--target=aarch64-linux-android21"], None, ["no libgcc"], MAP, {"elf32"}, None),
]


class ArtifactCheckTest(unittest.TestCase):
    def build(
        self,
        tmp: str,
        compile_flags: Optional[List[str]],
        link_flags: Optional[List[str]],
        extra: List[str],
        version_map: str,
    ) -> Tuple[str, str]:
        src = os.path.join(tmp, "lib.cpp")
        with open(src, "w") as f:
            f.write(SOURCE)
        vmap = os.path.join(tmp, "lib.map")
        with open(vmap, "w") as f:
            f.write(version_map)
        flags = compile_flags if compile_flags is not None else SOFTFP
        target = [] if any(f.startswith("--target=") for f in flags) else ["--target=" + ARGS.target]
        objects = []
        for i, source in enumerate([src] + [self.write(tmp, "helpers.cpp", HELPERS[e]) for e in extra if e in HELPERS]):
            objects.append(os.path.join(tmp, "lib%d.o" % i))
            subprocess.run(
                [
                    ARGS.cc,
                    "-x",
                    "c++",
                    *target,
                    *flags,
                    "-fno-exceptions",
                    "-fno-rtti",
                    "-Os",
                    *(["-fPIC"] if "-fno-pic" not in flags else []),
                    "-nostdlibinc",
                    "-nostdinc++",
                    "-isystem",
                    os.path.join(ARGS.sysroot, "include"),
                    "-c",
                    source,
                    "-o",
                    objects[-1],
                ],
                check=True,
            )
        inputs = [os.path.join(ARGS.stubs, "libc.so")]
        if "no libgcc" not in extra:
            inputs.append(ARGS.libgcc)
        for soname in (e for e in extra if e.endswith(".so")):
            stub = os.path.join(tmp, soname)
            subprocess.run(
                [
                    ARGS.cc,
                    "--target=" + ARGS.target,
                    *SOFTFP,
                    "-x",
                    "c",
                    "/dev/null",
                    "-shared",
                    "-nostdlib",
                    "-fuse-ld=lld",
                    "-Wl,-soname," + soname,
                    "-o",
                    stub,
                ],
                check=True,
            )
            inputs.append(stub)
        if target == [] and "arm" not in flags[0]:  # the ARM stubs and helpers cannot be linked
            inputs = []
        out = os.path.join(tmp, "libCelestrova.so")
        subprocess.run(
            [
                ARGS.cc,
                *target,
                *flags,
                "-shared",
                "-nostdlib",
                "-fuse-ld=lld",
                "-Wl,--version-script=" + vmap,
                *(link_flags if link_flags is not None else RIGHT_LINK),
                *objects,
                *inputs,
                "-o",
                out,
            ],
            check=True,
            stderr=subprocess.DEVNULL,
        )
        return out, vmap

    @staticmethod
    def write(tmp: str, name: str, text: str) -> str:
        path = os.path.join(tmp, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_each_fault_fails_its_checks(self) -> None:
        for name, cflags, lflags, extra, vmap, expected, text in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                lib, map_path = self.build(tmp, cflags, lflags, extra, vmap)
                printed = io.StringIO()
                with contextlib.redirect_stdout(printed):
                    report = check_artifact.check(lib, map_path, ARGS.cxxfilt, ARGS.objdump)
                self.assertEqual(set(report.failed), expected, printed.getvalue())
                for t in (text,) if isinstance(text, str) else text or ():
                    self.assertIn(t, printed.getvalue())


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for opt in ("--cc", "--target", "--sysroot", "--stubs", "--libgcc"):
        ap.add_argument(opt, required=True)
    ap.add_argument("--cxxfilt", default="llvm-cxxfilt")
    ap.add_argument("--objdump", default="llvm-objdump")
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
