#!/usr/bin/env python3
"""Checks the shipped libCelestrova.so as Android's dynamic linker and the mod loader will meet it.

Reads the ELF file itself (Python's standard library only), demangles C++ names with
llvm-cxxfilt (Debian's llvm package; c++filt of binutils also works) and reads the code of the
ARM EABI memory helpers with llvm-objdump. Prints one line per check and every offending name,
and exits non-zero when any check fails.

usage: check_artifact.py [--exports MAP] [--cxxfilt PROGRAM] [--objdump PROGRAM] LIBRARY
       check_artifact.py --list LIBRARY      (only lists the exports)
"""

import argparse
import fnmatch
import re
import shutil
import struct
import subprocess
import sys
from typing import Dict, Iterable, List, Optional, Set, Tuple

# What the module may import: public names of Android's libraries at API 21.
ALLOWED_IMPORTS = frozenset(
    """
    fopen fgets fclose sscanf snprintf vsnprintf atoi atof strncpy strcmp strlen memcpy memset
    memmove malloc calloc free time srand rand log10f dlopen dlsym __android_log_write
    __cxa_atexit __cxa_finalize __stack_chk_fail __stack_chk_guard raise abort
""".split()
)
ALLOWED_NEEDED = frozenset(["libc.so", "libdl.so", "libm.so", "liblog.so"])
SONAME = "libCelestrova.so"
# Names a linker may export from any shared library whatever the version script says.
LINKER_EXPORTS = frozenset(["_end", "_edata", "__bss_start", "__bss_start__", "__bss_end__", "_bss_end__", "__end__"])

EM_ARM = 40
ET_DYN = 3
EF_ARM_EABIMASK = 0xFF000000
EF_ARM_EABI_VER5 = 0x05000000
EF_ARM_ABI_FLOAT_SOFT = 0x200
EF_ARM_ABI_FLOAT_HARD = 0x400
PT_LOAD, PT_DYNAMIC = 1, 2
DT_NULL, DT_NEEDED, DT_PLTRELSZ, DT_HASH, DT_STRTAB, DT_SYMTAB = 0, 1, 2, 4, 5, 6
DT_RELA, DT_RELASZ, DT_STRSZ, DT_SONAME, DT_RPATH = 7, 8, 10, 14, 15
DT_REL, DT_RELSZ, DT_PLTREL, DT_TEXTREL, DT_JMPREL, DT_FLAGS, DT_RUNPATH = 17, 18, 20, 22, 23, 30, 29
DT_GNU_HASH = 0x6FFFFEF5
DT_ANDROID_REL, DT_ANDROID_RELA = 0x6000000F, 0x60000011
DF_TEXTREL = 0x4
SHN_UNDEF = 0
SHT_SYMTAB = 2
STB_LOCAL = 0
STT_FUNC = 2
STV_DEFAULT, STV_PROTECTED = 0, 3

ARM_RELOC_NAMES = {
    2: "R_ARM_ABS32",
    20: "R_ARM_COPY",
    21: "R_ARM_GLOB_DAT",
    22: "R_ARM_JUMP_SLOT",
    23: "R_ARM_RELATIVE",
    17: "R_ARM_TLS_DTPMOD32",
    18: "R_ARM_TLS_DTPOFF32",
    19: "R_ARM_TLS_TPOFF32",
}


class ElfError(Exception):
    pass


class Symbol:
    def __init__(self, name: str, value: int, size: int, info: int, other: int, shndx: int) -> None:
        self.name = name
        self.value = value
        self.size = size
        self.bind = info >> 4
        self.type = info & 0xF
        self.visibility = other & 0x3
        self.defined = shndx != SHN_UNDEF

    @property
    def exported(self) -> bool:
        return self.defined and self.bind != STB_LOCAL and self.visibility in (STV_DEFAULT, STV_PROTECTED)


class Elf32:
    """The dynamic view of a little-endian ELF32 shared library: what a dynamic linker reads."""

    def __init__(self, data: bytes) -> None:
        self.data = data
        if len(data) < 52 or data[:4] != b"\x7fELF":
            raise ElfError("not an ELF file")
        self.elf_class, self.encoding = data[4], data[5]
        if self.elf_class != 1 or self.encoding != 1:
            return  # the header checks report it; nothing below applies
        (self.type, self.machine, _, _, phoff, _, self.flags, _, phentsize, phnum) = struct.unpack_from(
            "<HHIIIIIHHH", data, 16
        )
        self.segments = [struct.unpack_from("<IIIIIIII", data, phoff + i * phentsize) for i in range(phnum)]
        self.loads = [s for s in self.segments if s[0] == PT_LOAD]
        dyn = [s for s in self.segments if s[0] == PT_DYNAMIC]
        if not dyn:
            raise ElfError("no PT_DYNAMIC segment")
        self.dynamic = []
        off, size = dyn[0][1], dyn[0][4]
        for pos in range(off, off + size, 8):
            tag, val = struct.unpack_from("<iI", data, pos)
            if tag == DT_NULL:
                break
            self.dynamic.append((tag & 0xFFFFFFFF, val))
        self.strtab = self.offset(self.first(DT_STRTAB))
        self.symbols = self.read_symbols()

    def first(self, tag: int, default: Optional[int] = None) -> int:
        for t, v in self.dynamic:
            if t == tag:
                return v
        if default is None:
            raise ElfError("no dynamic entry %#x" % tag)
        return default

    def all(self, tag: int) -> List[int]:
        return [v for t, v in self.dynamic if t == tag]

    def offset(self, vaddr: int) -> int:
        for _, off, va, _, filesz, _, _, _ in self.loads:
            if va <= vaddr < va + filesz:
                return off + vaddr - va
        raise ElfError("address %#x lies in no loaded segment" % vaddr)

    def string(self, index: int) -> str:
        start = self.strtab + index
        return self.data[start : self.data.index(b"\0", start)].decode("utf-8", "replace")

    def symbol_count(self) -> int:
        hash_addr = self.first(DT_HASH, 0)
        if hash_addr:
            return struct.unpack_from("<II", self.data, self.offset(hash_addr))[1]
        gnu = self.first(DT_GNU_HASH, 0)
        if not gnu:
            raise ElfError("neither DT_HASH nor DT_GNU_HASH")
        pos = self.offset(gnu)
        nbuckets, symoffset, bloom_size, _ = struct.unpack_from("<IIII", self.data, pos)
        buckets_pos = pos + 16 + 4 * bloom_size
        buckets = struct.unpack_from("<%dI" % nbuckets, self.data, buckets_pos)
        last = max(buckets) if buckets else 0
        if last < symoffset:
            return symoffset
        chain_pos = buckets_pos + 4 * nbuckets
        while not struct.unpack_from("<I", self.data, chain_pos + 4 * (last - symoffset))[0] & 1:
            last += 1
        return last + 1

    def read_symbols(self) -> List[Symbol]:
        pos = self.offset(self.first(DT_SYMTAB))
        symbols = []
        for i in range(self.symbol_count()):
            name, value, size, info, other, shndx = struct.unpack_from("<IIIBBH", self.data, pos + 16 * i)
            symbols.append(Symbol(self.string(name), value, size, info, other, shndx))
        return symbols

    def section_symbols(self) -> Optional[List[Symbol]]:
        """The full symbol table (.symtab, local names included); None when the file has none."""
        (shoff,) = struct.unpack_from("<I", self.data, 32)
        shentsize, shnum = struct.unpack_from("<HH", self.data, 46)
        if not shoff or not shnum:
            return None
        sections = [struct.unpack_from("<IIIIIIIIII", self.data, shoff + i * shentsize) for i in range(shnum)]
        for _, stype, _, _, off, size, link, _, _, entsize in sections:
            if stype != SHT_SYMTAB:
                continue
            strtab = sections[link][4]
            symbols = []
            for pos in range(off, off + size, entsize or 16):
                name, value, size_, info, other, shndx = struct.unpack_from("<IIIBBH", self.data, pos)
                text = self.data[strtab + name : self.data.index(b"\0", strtab + name)].decode("utf-8", "replace")
                symbols.append(Symbol(text, value, size_, info, other, shndx))
            return symbols
        return None

    def relocations(self) -> List[Tuple[int, int, int]]:
        """(offset, type, symbol index) of every dynamic relocation."""
        out = []
        tables = [(DT_REL, DT_RELSZ, 8), (DT_RELA, DT_RELASZ, 12)]
        for addr_tag, size_tag, entsize in tables:
            addr = self.first(addr_tag, 0)
            if addr:
                out += self.read_relocs(addr, self.first(size_tag), entsize)
        jmprel = self.first(DT_JMPREL, 0)
        if jmprel:
            entsize = 12 if self.first(DT_PLTREL, DT_REL) == DT_RELA else 8
            out += self.read_relocs(jmprel, self.first(DT_PLTRELSZ), entsize)
        return out

    def read_relocs(self, addr: int, size: int, entsize: int) -> List[Tuple[int, int, int]]:
        pos = self.offset(addr)
        out = []
        for i in range(size // entsize):
            r_offset, r_info = struct.unpack_from("<II", self.data, pos + i * entsize)
            out.append((r_offset, r_info & 0xFF, r_info >> 8))
        return out


# A function's code: (address, size).
Body = Tuple[int, int]
MEMORY_HELPER = re.compile(r"__aeabi_mem(cpy|move|set|clr)[48]?$")
DIRECT_BRANCH = re.compile(
    r"^\s*([0-9a-f]+):\s+(?:bl|blx|b|cbz|cbnz)(?:eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?"
    r"(?:\.w|\.n)?\s+(?:r\d+,\s*)?0x([0-9a-f]+)\b"
)


def helper_cycles(path: str, elf: Elf32, objdump: str) -> Tuple[List[str], int]:
    """Every __aeabi_mem* helper that reaches itself again through direct branches and calls
    (its own, or those of the code it branches to) instead of leaving for the C library.
    Returns (problems, helper count)."""
    symbols = elf.section_symbols()
    if symbols is None:
        return ["no symbol table: the helpers cannot be found (check the unstripped library)"], 0
    # Code of the library by function, aliases (one body under several names) taken together.
    bodies: Dict[Body, List[str]] = {}
    for s in symbols:
        if s.defined and s.type == STT_FUNC and s.size:
            bodies.setdefault((s.value & ~1, s.size), []).append(s.name)
    helpers = [b for b, names in bodies.items() if any(MEMORY_HELPER.match(n) for n in names)]
    if not helpers:
        return [], 0
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", path], capture_output=True, text=True, check=True)
    branches = [
        (int(m.group(1), 16), int(m.group(2), 16)) for m in map(DIRECT_BRANCH.match, listing.stdout.splitlines()) if m
    ]

    def body_at(address: int) -> Optional[Body]:
        return next((b for b in bodies if b[0] <= address < b[0] + b[1]), None)

    # What each body branches to or calls: other bodies, and its own entry (a call of itself).
    edges: Dict[Body, Set[Body]] = {b: set() for b in bodies}
    for at, target in branches:
        source, dest = body_at(at), body_at(target)
        if source and dest and (dest != source or target == source[0]):
            edges[source].add(dest)

    def name(b: Body) -> str:
        return min(bodies[b], key=lambda n: (len(n), n))

    def path_back(start: Body, goal: Body) -> Optional[List[Body]]:
        """A shortest branch path from start to goal ([start, ..., goal]); None if there is none."""
        paths = {d: [start, d] for d in edges[start]}
        queue = list(paths)
        while queue and goal not in paths:
            b = queue.pop(0)
            for d in edges[b]:
                if d not in paths:
                    paths[d] = paths[b] + [d]
                    queue.append(d)
        return paths.get(goal)

    cycles = {h: path_back(h, h) for h in helpers}
    problems = []
    for helper in sorted(helpers):
        cycle = cycles[helper]
        if cycle:
            problems.append("%s reaches itself: %s" % (name(helper), " -> ".join(map(name, cycle))))
            continue
        # A helper that leads into another one's loop never reaches the C library either.
        for other in sorted(h for h in helpers if cycles[h] and h != helper):
            if path_back(helper, other):
                problems.append("%s reaches %s, which reaches itself" % (name(helper), name(other)))
                break
    return problems, sum(1 for b in helpers for n in bodies[b] if MEMORY_HELPER.match(n) is not None)


def parse_version_script(text: str) -> Tuple[List[str], List[str]]:
    """The global list of an anonymous version script: (plain names or globs, C++ names or globs)."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"#[^\n]*", " ", text)
    tokens = re.findall(r'"[^"]*"|[{};]|[^\s{};]+', text)
    plain: List[str] = []
    cxx: List[str] = []
    scope, language, depth = None, None, 0
    for i, tok in enumerate(tokens):
        if tok == "{":
            depth += 1
        elif tok == "}":
            depth -= 1
            if language and depth == 1:
                language = None
        elif tok == ";":
            continue
        elif tok in ("global:", "local:"):
            scope = tok
        elif tok == "extern":
            language = tokens[i + 1].strip('"')
        elif language and tokens[i - 1] == "extern":
            continue  # the language name itself
        elif scope == "global:" and depth >= 1:
            (cxx if language == "C++" else plain).append(tok)
    if not plain and not cxx:
        raise ValueError("version script has no global names")
    return plain, cxx


def pattern_matches(pattern: str, name: str) -> bool:
    """A version script entry: quoted means the exact name, unquoted may hold glob characters."""
    if len(pattern) >= 2 and pattern[0] == pattern[-1] == '"':
        return name == pattern[1:-1]
    return fnmatch.fnmatchcase(name, pattern)


def demangle(names: List[str], cxxfilt: str) -> Dict[str, str]:
    if not names:
        return {}
    out = subprocess.run([cxxfilt], input="\n".join(names) + "\n", capture_output=True, text=True, check=True)
    lines = out.stdout.split("\n")
    return dict(zip(names, lines))


class Report:
    def __init__(self) -> None:
        self.failed: List[str] = []

    def check(self, key: str, title: str, problems: Iterable[str]) -> None:
        """One check: key names it for callers, title for people."""
        problems = list(problems)
        if problems:
            self.failed.append(key)
            print("FAIL  %s" % title)
            for p in problems:
                print("        %s" % p)
        else:
            print("ok    %s" % title)


def check(path: str, exports_map: Optional[str], cxxfilt: str, objdump: Optional[str] = None) -> Report:
    with open(path, "rb") as f:
        elf = Elf32(f.read())
    r = Report()
    print("checking %s" % path)

    r.check(
        "elf32",
        "ELF32, little-endian",
        []
        if (elf.elf_class, elf.encoding) == (1, 1)
        else ["class %d, data encoding %d" % (elf.elf_class, elf.encoding)],
    )
    if r.failed:
        return r
    r.check(
        "arm",
        "shared object for ARM",
        ([] if elf.type == ET_DYN else ["e_type %d" % elf.type])
        + ([] if elf.machine == EM_ARM else ["e_machine %d" % elf.machine]),
    )
    r.check(
        "eabi5",
        "ARM EABI version 5",
        [] if elf.flags & EF_ARM_EABIMASK == EF_ARM_EABI_VER5 else ["e_flags %#x" % elf.flags],
    )
    r.check(
        "soft-float",
        "soft-float ABI flag",
        []
        if elf.flags & EF_ARM_ABI_FLOAT_SOFT and not elf.flags & EF_ARM_ABI_FLOAT_HARD
        else ["e_flags %#x: float ABI is not soft (softfp)" % elf.flags],
    )

    sonames = [elf.string(v) for v in elf.all(DT_SONAME)]
    r.check("soname", "soname " + SONAME, [] if sonames == [SONAME] else ["DT_SONAME %s" % (sonames or "missing")])
    textrel = bool(elf.all(DT_TEXTREL)) or bool(elf.first(DT_FLAGS, 0) & DF_TEXTREL)
    r.check("textrel", "no TEXTREL", ["text relocations present"] if textrel else [])
    paths = [elf.string(v) for v in elf.all(DT_RPATH) + elf.all(DT_RUNPATH)]
    r.check("rpath", "no RPATH or RUNPATH", ["search path %s" % p for p in paths])
    needed = [elf.string(v) for v in elf.all(DT_NEEDED)]
    r.check(
        "needed",
        "DT_NEEDED within " + " ".join(sorted(ALLOWED_NEEDED)),
        ["needs %s" % n for n in needed if n not in ALLOWED_NEEDED],
    )

    symbols = elf.symbols[1:]
    undefined = sorted({s.name for s in symbols if not s.defined})
    r.check(
        "imports", "imports only public API-21 names", ["imports %s" % n for n in undefined if n not in ALLOWED_IMPORTS]
    )

    if exports_map:
        with open(exports_map) as f:
            plain, cxx = parse_version_script(f.read())
        exported = sorted({s.name for s in symbols if s.exported})
        names = demangle(exported, cxxfilt)
        missing = []
        for p in plain:
            if not any(pattern_matches(p, n) for n in exported):
                missing.append("missing %s" % p)
        for p in cxx:
            if not any(n != names[n] and pattern_matches(p, names[n]) for n in exported):
                missing.append("missing %s" % ("any member of " + p[:-3] if p.endswith("::*") else p))
        r.check("exports-missing", "every name of %s exported" % exports_map, missing)
        extra = []
        for n in exported:
            if n in LINKER_EXPORTS or any(pattern_matches(p, n) for p in plain):
                continue
            if n != names[n] and any(pattern_matches(p, names[n]) for p in cxx):
                continue
            extra.append("exports %s" % (n if n == names[n] else "%s (%s)" % (names[n], n)))
        r.check("exports-extra", "nothing exported beyond that list", extra)

    if objdump:
        problems, count = helper_cycles(path, elf, objdump)
        r.check("helpers", "no __aeabi_mem* helper reaches itself again (%d inside)" % count, problems)

    dynamic_relocs = elf.relocations() if not elf.all(DT_ANDROID_REL) + elf.all(DT_ANDROID_RELA) else None
    if dynamic_relocs is None:
        r.check(
            "symbolic",
            "no dynamic relocation names a symbol of the module",
            ["packed Android relocations cannot be read"],
        )
    else:
        self_bound = []
        for offset, rtype, index in dynamic_relocs:
            if index and elf.symbols[index].defined:
                self_bound.append(
                    "%s at %#x names %s"
                    % (ARM_RELOC_NAMES.get(rtype, "type %d" % rtype), offset, elf.symbols[index].name)
                )
        r.check("symbolic", "no dynamic relocation names a symbol of the module (-Bsymbolic)", self_bound)
    return r


ENTRIES = ["__GetModInfo", "__GetDepsList", "OnModPreLoad", "OnModLoad"]


def list_exports(path: str, cxxfilt: str) -> None:
    """Prints what the library exports: the loader's entries first, then every other name."""
    with open(path, "rb") as f:
        elf = Elf32(f.read())
    exported = sorted({s.name for s in elf.symbols if s.exported})
    names = demangle(exported, cxxfilt)
    print("entries the loader calls:")
    for e in ENTRIES:
        print("  %-14s %s" % (e, "exported" if e in exported else "MISSING"))
    others = sorted({names[n] for n in exported if n not in ENTRIES}, key=str.lower)
    print("other exported names (%d):" % len(others))
    for n in others:
        print("  " + n)


def main(argv: Optional[List[str]] = None) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("library")
    ap.add_argument("--exports", help="the version script whose global list must be exported")
    ap.add_argument("--cxxfilt", default=shutil.which("llvm-cxxfilt") or shutil.which("c++filt") or "llvm-cxxfilt")
    ap.add_argument("--objdump", help="llvm-objdump, to read the memory helpers' code (skipped without it)")
    ap.add_argument("--list", action="store_true", help="only list what the library exports")
    args = ap.parse_args(argv)
    try:
        if args.list:
            list_exports(args.library, args.cxxfilt)
            return 0
        report = check(args.library, args.exports, args.cxxfilt, args.objdump)
    except (OSError, ElfError, ValueError, struct.error, subprocess.CalledProcessError) as e:
        print("FAIL  cannot read %s: %s" % (args.library, e))
        return 1
    if report.failed:
        print("%s: %d check(s) failed: %s" % (args.library, len(report.failed), ", ".join(report.failed)))
        return 1
    print("%s: all checks passed" % args.library)
    return 0


if __name__ == "__main__":
    sys.exit(main())
