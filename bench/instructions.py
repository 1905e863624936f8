#!/usr/bin/env python3
"""Instruction counts, allocations and artifact size of Celestrova, checked against its budgets.

Runs the driver (celestrova_count) under callgrind, counting only the calls it measures, and once
more natively with its allocation counter; strips the Android artifact and weighs it. Prints one
table and exits non-zero when a budget is missed.

What counts as the module's cost of a call: the instructions executed in libCelestrova.so itself,
plus everything the C library (libc.so.6, libm.so.6, and the dynamic linker's system-call entry
that they go through) executes when the module calls it. The stand-ins' functions (the game's
renderer, frames and records, the loader's settings service) are left out whole, with whatever
they call, since on the phone the real game does that work. Calls bind at load (LD_BIND_NOW=1),
so no lazy symbol resolution is counted; every figure is an average over many calls.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from typing import Any, Callable, Dict, List, Optional, Tuple

MODULE = "libCelestrova.so"
# A callgrind name (object or function), None before the dump names one.
Name = Optional[str]
# Which functions a row counts: (object, function) -> counted.
Owns = Callable[[Name, Name], bool]
# Per kind of call: [calls measured, the most one cost, where that was].
Worst = Dict[str, List[Any]]
C_LIBRARY = ("libc.so.6", "libm.so.6", "ld-linux.so.2")
STANDINS = ("libGTASA.so", "libQRV.so", "liblog.so")

FRAME_BUDGET = 10_000
TIME_HOOK_BUDGET = 1_000
WORST_FRAME_BUDGET = 20_000  # any single frame, whatever the game values, the file or the clock
WORST_TIME_HOOK_BUDGET = 1_000
RESEED_REFERENCE = 100_000
ARTIFACT_BUDGET = 64 * 1024


def base(path: Optional[str]) -> str:
    return os.path.basename(path or "")


class Dump:
    """One callgrind dump: the self cost of each function and the inclusive cost of each call."""

    def __init__(self, path: str) -> None:
        self.trigger = ""
        self.self_cost: Dict[Tuple[Name, Name], int] = {}  # (object, function) -> instructions
        self.calls: List[
            Tuple[Name, Name, Name, Name, int]
        ] = []  # (caller object, caller function, callee object, callee function, instructions)
        self._parse(path)

    def _parse(self, path: str) -> None:
        names: Dict[str, Dict[str, str]] = {"ob": {}, "fn": {}}

        def name(kind: str, value: str) -> str:
            # Name compression: "(id) name" defines an id, "(id)" refers to it.
            m = re.match(r"\((\d+)\)(?: (.*))?$", value)
            if not m:
                return value
            if m.group(2) is not None:
                names[kind][m.group(1)] = m.group(2)
            return names[kind].get(m.group(1), value)

        ob: Name = None
        fn: Name = None
        cob: Name = None
        cfn: Name = None
        call_pending = False
        with open(path) as f:
            for line in f:
                line = line.rstrip("\n")
                if not line or line.startswith("#"):
                    continue
                c = line[0]
                if c.isdigit() or c in "+-*":
                    cost = int(line.split()[1]) if len(line.split()) > 1 else 0
                    if call_pending:
                        self.calls.append((ob, fn, cob if cob is not None else ob, cfn, cost))
                        call_pending = False
                        cob = cfn = None
                    else:
                        key = (ob, fn)
                        self.self_cost[key] = self.self_cost.get(key, 0) + cost
                    continue
                field, _, value = line.partition("=")
                if field == "ob":
                    ob = name("ob", value)
                elif field == "fn":
                    fn = name("fn", value)
                elif field == "cob":
                    cob = name("ob", value)
                elif field == "cfn":
                    cfn = name("fn", value)
                elif field == "calls":
                    call_pending = True
                elif line.startswith("desc: Trigger:"):
                    self.trigger = line.split("Trigger:", 1)[1].strip()

    def own_cost(self, owns: Owns, c_library_functions: Tuple[str, ...] = ()) -> Tuple[Dict[str, int], int]:
        """Cost of the functions `owns` accepts, and of the C library called from them, by object.

        A call to a function named in `c_library_functions` (a driver's stand-in for a C library
        function that calls the real one) counts as the C library's, whatever object holds it."""
        by_object: Dict[str, int] = {}
        excluded = 0
        for (ob, fn), cost in self.self_cost.items():
            if owns(ob, fn):
                by_object[base(ob)] = by_object.get(base(ob), 0) + cost
        for ob, fn, cob, cfn, cost in self.calls:
            if not owns(ob, fn) or owns(cob, cfn):
                continue
            if cfn in c_library_functions:
                by_object[C_LIBRARY[0]] = by_object.get(C_LIBRARY[0], 0) + cost
            elif (cfn or "").startswith("__x86.get_pc_thunk"):
                # The position-independent code's helper of the caller's own object.
                by_object[base(cob)] = by_object.get(base(cob), 0) + cost
            elif base(cob) in C_LIBRARY:
                by_object[base(cob)] = by_object.get(base(cob), 0) + cost
            else:
                excluded += cost
        return by_object, excluded


def run_callgrind(driver: str, valgrind: str, workdir: str) -> Tuple[Dict[str, int], Dict[str, Dump]]:
    out = os.path.join(workdir, "callgrind.out")
    env = dict(os.environ, LD_BIND_NOW="1")
    cmd = [
        valgrind,
        "--tool=callgrind",
        "-q",
        "--collect-atstart=no",
        "--callgrind-out-file=" + out,
        driver,
        "--instructions",
    ]
    proc = subprocess.run(cmd, env=env, capture_output=True, text=True)
    if proc.returncode != 0:
        sys.exit("instructions: %s failed (%d):\n%s%s" % (" ".join(cmd), proc.returncode, proc.stdout, proc.stderr))
    sections: Dict[str, int] = {}
    for line in proc.stdout.splitlines():
        parts = line.split()
        if parts and parts[0] == "section":
            sections[parts[1]] = int(parts[2])
    dumps: Dict[str, Dump] = {}
    for entry in os.listdir(workdir):
        if entry.startswith("callgrind.out."):
            dump = Dump(os.path.join(workdir, entry))
            m = re.match(r"Client Request: (\S+)", dump.trigger)
            if m:
                dumps[m.group(1)] = dump
    missing = [s for s in sections if s not in dumps]
    if missing or not sections:
        sys.exit("instructions: no callgrind dump for %s" % (", ".join(missing) or "any section"))
    return sections, dumps


def run_worst(driver: str, corpora: List[str], valgrind: str, workdir: str) -> Tuple[Worst, int]:
    """Every frame and time hook of the worst-frame driver, each dumped on its own: per kind of
    call, the number measured and the most one cost (module + C library), with where it was."""
    out = os.path.join(workdir, "worst.out")
    env = dict(os.environ, LD_BIND_NOW="1")
    cmd = [valgrind, "--tool=callgrind", "-q", "--collect-atstart=no", "--callgrind-out-file=" + out, driver] + list(
        corpora
    )
    proc = subprocess.run(cmd, env=env, capture_output=True, text=True)
    if proc.returncode != 0:
        sys.exit(
            "instructions: %s failed (%d):\n%s%s"
            % (" ".join(cmd), proc.returncode, proc.stdout[-2000:], proc.stderr[-2000:])
        )
    calls = [line.split()[1:] for line in proc.stdout.splitlines() if line.startswith("call ")]
    inputs = [int(line.split()[1]) for line in proc.stdout.splitlines() if line.startswith("inputs ")]
    prefix = os.path.basename(out) + "."
    numbers = sorted(
        int(e[len(prefix) :]) for e in os.listdir(workdir) if e.startswith(prefix) and e[len(prefix) :].isdigit()
    )
    if len(numbers) != len(calls) or not calls:
        sys.exit("instructions: %d calls but %d callgrind dumps from %s" % (len(calls), len(numbers), driver))
    worst: Worst = {}  # kind -> [calls, most, where]
    for number, (kind, where, step) in zip(numbers, calls):
        path = "%s.%d" % (out, number)
        dump = Dump(path)
        if not workdir_kept:
            os.remove(path)
        if not dump.trigger.startswith("Client Request: " + kind):
            sys.exit("instructions: dump %s is not of a %s call" % (path, kind))
        if where == "warm-up":
            continue
        by_object, _ = dump.own_cost(module_owns, c_library_functions=("time",))
        counted = sum(by_object.values())
        entry = worst.setdefault(kind, [0, -1, ""])
        entry[0] += 1
        if counted > entry[1]:
            module = sum(v for k, v in by_object.items() if k not in C_LIBRARY)
            entry[1:] = [
                counted,
                "%s, frame %s (module %s, C library %s)" % (where, int(step) + 1, fmt(module), fmt(counted - module)),
            ]
    return worst, (inputs[0] if inputs else 0)


workdir_kept = False


def run_allocations(driver: str) -> Dict[str, Dict[str, int]]:
    proc = subprocess.run([driver, "--allocations"], capture_output=True, text=True)
    if proc.returncode != 0:
        sys.exit(
            "instructions: %s --allocations failed (%d):\n%s%s" % (driver, proc.returncode, proc.stdout, proc.stderr)
        )
    result: Dict[str, Dict[str, int]] = {}
    for line in proc.stdout.splitlines():
        parts = line.split()
        if parts and parts[0] == "allocations":
            calls, mod_a, mod_r, st_a, st_r, drv_a, unk_a = (int(p) for p in parts[2:9])
            result[parts[1]] = dict(
                calls=calls, module=mod_a + mod_r, standins=st_a + st_r, driver=drv_a, unknown=unk_a
            )
    # The counter must see both kinds of allocation the module could make.
    for check in ("check_new", "check_libc"):
        if check not in result or result[check]["module"] < result[check]["calls"]:
            sys.exit(
                "instructions: the allocation counter does not see the module's allocations (%s: %s)"
                % (check, result.get(check))
            )
    return result


def stripped_size(artifact: str, strip: str) -> int:
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "libCelestrova.so")
        subprocess.run([strip, "--strip-all", "-o", out, artifact], check=True)
        return os.path.getsize(out)


def module_owns(ob: Name, fn: Name) -> bool:
    return base(ob) == MODULE


def reseed_owns(ob: Name, fn: Name) -> bool:
    return fn is not None and fn.startswith("(anonymous namespace)::ReseedOncePerRefreshedSlot")


def fmt(n: int) -> str:
    return "{:,}".format(n)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--driver", required=True, help="celestrova_count of a host32 build")
    ap.add_argument("--artifact", help="libCelestrova.so of the android build")
    ap.add_argument("--strip", default="llvm-strip")
    ap.add_argument("--valgrind", default="valgrind")
    ap.add_argument("--keep", help="keep the callgrind dumps in this folder (for callgrind_annotate)")
    ap.add_argument("--worst-driver", help="celestrova_worst_frame of a host32 build")
    ap.add_argument(
        "--frame-corpus",
        action="append",
        default=[],
        help="a folder of the frame fuzz target's inputs for the worst-frame driver",
    )
    args = ap.parse_args()
    global workdir_kept
    workdir_kept = bool(args.keep)

    for tool in (args.valgrind,) + ((args.strip,) if args.artifact else ()):
        if not shutil.which(tool):
            sys.exit("instructions: %s not found (scripts/install-deps)" % tool)

    workdir = args.keep or tempfile.mkdtemp(prefix="celestrova-callgrind-")
    if args.keep:
        os.makedirs(workdir, exist_ok=True)
        for entry in os.listdir(workdir):
            if entry.startswith("callgrind.out"):
                os.remove(os.path.join(workdir, entry))
    try:
        sections, dumps = run_callgrind(args.driver, args.valgrind, workdir)
        worst: Worst = {}
        worst_inputs = 0
        if args.worst_driver:
            worst, worst_inputs = run_worst(args.worst_driver, args.frame_corpus, args.valgrind, workdir)
    finally:
        if not args.keep:
            shutil.rmtree(workdir, ignore_errors=True)
    allocations = run_allocations(args.driver)

    rows: List[
        Tuple[str, ...]
    ] = []  # (what, calls, module, C library, counted per call, stand-ins per call, budget, verdict)
    failed: List[str] = []

    def per_call(total: int, calls: int) -> int:
        return (total + calls // 2) // calls

    def instruction_row(
        what: str, section: str, budget: Optional[int] = None, above: Optional[int] = None, owns: Owns = module_owns
    ) -> None:
        calls = sections[section]
        by_object, excluded = dumps[section].own_cost(owns)
        own = sum(v for k, v in by_object.items() if k not in C_LIBRARY)
        clib = sum(by_object.get(k, 0) for k in C_LIBRARY)
        counted = per_call(own + clib, calls)
        verdict, limit = "", ""
        if budget is not None:
            limit = "<= " + fmt(budget)
            verdict = "PASS" if counted <= budget else "FAIL"
            if verdict == "FAIL":
                failed.append(what)
        elif above is not None:
            limit = "> " + fmt(above)
            verdict = "holds" if counted > above else "does not hold"
        rows.append(
            (
                what,
                fmt(calls),
                fmt(per_call(own, calls)),
                fmt(per_call(clib, calls)),
                fmt(counted),
                fmt(per_call(excluded, calls)),
                limit,
                verdict,
            )
        )

    instruction_row("frame, night, 19 refreshed (2 passes)", "frame_night", FRAME_BUDGET)
    instruction_row("frame, cross-fade, 19 refreshed (2 passes)", "frame_crossfade", FRAME_BUDGET)
    instruction_row("frame, shared texture, 19 refreshed (1 pass)", "frame_shared_texture", FRAME_BUDGET)
    instruction_row("first frame after init, 21 refreshed", "first_frame")
    instruction_row("time hook, direct turn", "time_hook_turn", TIME_HOOK_BUDGET)
    instruction_row("time hook, speed-up", "time_hook_speed_up", TIME_HOOK_BUDGET)
    instruction_row(
        "reference: srand(time) + rand per slot, x19", "reseed_per_slot", above=RESEED_REFERENCE, owns=reseed_owns
    )
    instruction_row("LoadSkyboxTextures, 21-entry manifest", "load_manifest_21")
    instruction_row("LoadSkyboxTextures, 10,000-line manifest", "load_manifest_10000")
    instruction_row("OnModLoad, full settings file", "onmodload_full")
    instruction_row("OnModLoad, no settings file", "onmodload_none")

    worst_notes = []
    for kind, what, budget in (
        ("frame", "worst single frame", WORST_FRAME_BUDGET),
        ("time_hook", "worst single time hook", WORST_TIME_HOOK_BUDGET),
    ):
        if not args.worst_driver:
            continue
        calls, most, where = worst.get(kind, [0, -1, "none measured"])
        verdict = "PASS" if 0 <= most <= budget else "FAIL"
        if verdict == "FAIL":
            failed.append(what)
        rows.append(
            (
                "%s (%s inputs)" % (what, fmt(worst_inputs)),
                fmt(calls),
                "",
                "",
                fmt(most),
                "",
                "<= " + fmt(budget),
                verdict,
            )
        )
        worst_notes.append("%s: %s" % (what, where))

    def allocation_row(what: str, names: List[str]) -> None:
        calls = sum(allocations[n]["calls"] for n in names)
        module = sum(allocations[n]["module"] for n in names)
        unknown = sum(allocations[n]["unknown"] for n in names)
        standins = sum(allocations[n]["standins"] for n in names)
        verdict = "PASS" if module == 0 and unknown == 0 else "FAIL"
        if verdict == "FAIL":
            failed.append(what)
        note = "" if unknown == 0 else " (%s unattributed)" % fmt(unknown)
        rows.append((what, fmt(calls), fmt(module) + note, "", fmt(module), fmt(standins), "0 in all", verdict))

    allocation_row("allocation calls, frames", [n for n in allocations if n.startswith("frame_") or n == "first_frame"])
    allocation_row("allocation calls, time hooks", [n for n in allocations if n.startswith("time_hook_")])

    if args.artifact:
        size = stripped_size(args.artifact, args.strip)
        verdict = "PASS" if size <= ARTIFACT_BUDGET else "FAIL"
        if verdict == "FAIL":
            failed.append("artifact size")
        rows.append(
            ("stripped Android artifact, bytes", "", "", "", fmt(size), "", "<= " + fmt(ARTIFACT_BUDGET), verdict)
        )

    header = ("measure", "calls", "module", "C library", "counted", "stand-ins", "budget", "result")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    print("Celestrova cost per call: instructions (callgrind, host32), allocation calls, bytes")
    print("counted = module + C library; stand-ins = left out (the game's and loader's own work)")
    line = "  ".join(h.ljust(widths[0]) if i == 0 else h.rjust(widths[i]) for i, h in enumerate(header))
    print(line)
    print("-" * len(line))
    for r in rows:
        print("  ".join(str(v).ljust(widths[0]) if i == 0 else str(v).rjust(widths[i]) for i, v in enumerate(r)))
    if worst_notes:
        print("\nworst calls over the frame corpus and the crafted extremes (each call counted on its own):")
        for note in worst_notes:
            print("  " + note)
    if failed:
        print("\nbudgets missed: " + "; ".join(failed))
        return 1
    print("\nevery budget met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
