#!/usr/bin/env python3
"""One day, two builds, one trace: the sample day played by the Android artifact (the armel
simulator under qemu-arm) gives the trace that the host32 module gives, byte for byte, with the
same calendar time. A difference names the first frame and column that differ.

usage: trace_match.py --reference SIM --artifact SIM [--emulator "CMD ARGS"] [--calendar-time S]
                      [--keep DIR]
"""

import argparse
import csv
import os
import shlex
import subprocess
import sys
import tempfile
from typing import List, Optional, Tuple

# 14 November 2023, 22:13:20 UTC: any fixed time serves; both runs see the same one.
CALENDAR_TIME = 1700000000


def play(command: List[str], out: str, calendar_time: int) -> bytes:
    """Plays the sample day into `out`; the trace's bytes. Only the trace is compared, so no
    picture is drawn but the smallest contact sheet: the day's every frame is played all the same."""
    args = command + [
        "--calendar-time",
        str(calendar_time),
        "--out",
        out,
        "--preview-times",
        "none",
        "--no-timelapse",
        "--size",
        "16x16",
    ]
    run = subprocess.run(args, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("FAIL: %s exited with %d\n%s%s" % (" ".join(args), run.returncode, run.stdout, run.stderr))
    with open(os.path.join(out, "trace.csv"), "rb") as f:
        return f.read()


def first_difference(reference: bytes, artifact: bytes) -> Optional[Tuple[str, str, str, str]]:
    """(frame, column, reference value, artifact value) of the first field that differs."""
    ref_rows = list(csv.reader(reference.decode().splitlines()))
    art_rows = list(csv.reader(artifact.decode().splitlines()))
    header = ref_rows[0] if ref_rows else []
    for i in range(max(len(ref_rows), len(art_rows))):
        a = ref_rows[i] if i < len(ref_rows) else None
        b = art_rows[i] if i < len(art_rows) else None
        if a == b:
            continue
        if a is None or b is None:
            frame = "header" if i == 0 else (a or b or [""])[0]
            return (
                frame,
                "(the whole row)",
                "(none)" if a is None else ",".join(a),
                "(none)" if b is None else ",".join(b),
            )
        frame = "header" if i == 0 else (a or b)[0]
        for j in range(max(len(a), len(b))):
            x = a[j] if j < len(a) else "(none)"
            y = b[j] if j < len(b) else "(none)"
            if x != y:
                return frame, header[j] if j < len(header) else "#%d" % (j + 1), x, y
    return None  # the same fields, written differently (line ends, quoting)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--reference", required=True, help="the host32 simulator")
    ap.add_argument("--artifact", required=True, help="the armel simulator of the android-qemu preset")
    ap.add_argument("--emulator", default="", help="what runs the armel simulator (qemu-arm -L PREFIX)")
    ap.add_argument("--calendar-time", type=int, default=CALENDAR_TIME)
    ap.add_argument("--keep", help="a folder to play into and keep, instead of a temporary one")
    args = ap.parse_args()
    for program in (args.reference, args.artifact):
        if not os.access(program, os.X_OK):
            sys.exit("FAIL: %s is not built" % program)

    with tempfile.TemporaryDirectory() as tmp:
        where = args.keep or tmp
        reference = play([args.reference], os.path.join(where, "host32"), args.calendar_time)
        artifact = play(
            shlex.split(args.emulator) + [args.artifact], os.path.join(where, "artifact"), args.calendar_time
        )
    if reference == artifact:
        print(
            "the artifact's sample day gives host32's trace: %d rows, %d bytes, byte for byte (calendar time %d)"
            % (reference.count(b"\n") - 1, len(reference), args.calendar_time)
        )
        return 0
    difference = first_difference(reference, artifact)
    if difference is None:
        print("FAIL: the traces hold the same fields but differ in their bytes")
    else:
        print("FAIL: the traces differ first at frame %s, column %s: host32 %s, artifact %s" % difference)
    return 1


if __name__ == "__main__":
    sys.exit(main())
