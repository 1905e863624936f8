#!/usr/bin/env python3
"""A texture saved while the studio runs: celestrova-studio on a copy of the sample sky, pinned to
two cores (the first two this program may use; this program runs beside it, on the others), and
the 2048x1024 PNG of the texture drawn at 09:00 saved ten times as a paint program saves it (a new
file renamed over it), in turns its own picture and the same after a pass through DXT (what
celestrova-texdb extract gives of the studio's database: another picture of the same size and
kind). Each save is timed from its rename

  rebuild  until the studio says that the new database is in place (its line on stdout: that one
           texture encoded anew, the others kept, the database written): the median at most 200 ms
  shown    until the studio answers the picture of 09:00 (640x360 JPEG) from the module started
           again on that database, as the page asks for it: the most at most 1000 ms

A measure that misses its budget is taken once more (another program's burst on the same cores
shows as a miss); the second taking is the one that counts. Exits 1 when a budget is missed.

usage: studio_sky.py --server PROGRAM --texdb PROGRAM --assets DIR [--cores LIST]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from typing import Any, Dict, List, Tuple

from studio_speed import Studio, add_cores, beside

SAVES = 10
NINE = 9 * 60 * 30  # 09:00: cloud over Los Santos
BUDGETS = {"rebuild": 200.0, "shown": 1000.0}
MEDIAN = {"rebuild"}  # the others' figure is the most


def status_get(studio: Studio, path: str) -> Tuple[int, bytes]:
    """A GET and its status, whatever it is (a module being started again answers 503)."""
    studio.conn.request("GET", path)
    r = studio.conn.getresponse()
    return r.status, r.read()


def said(studio: Studio) -> str:
    """The studio's next line on stdout."""
    return studio.proc.stdout.readline() if studio.proc.stdout else ""


def state(studio: Studio) -> Any:
    return json.loads(studio.get("/api/state")[1])


def save(source: str, target: str) -> float:
    """`source` copied over `target` as a paint program saves: the moment of the rename."""
    shutil.copyfile(source, target + ".saving")
    os.rename(target + ".saving", target)
    return time.perf_counter()


def measure(studio: Studio, texture: str, versions: List[str]) -> Dict[str, List[float]]:
    times: Dict[str, List[float]] = {"rebuild": [], "shown": [], "rebuild, as the studio counts it": []}
    for i in range(SAVES):
        pid = state(studio)["worker"]["pid"]
        start = save(versions[i % 2], texture)
        while True:
            line = said(studio)
            if not line:
                sys.exit("bench: the studio ended")
            if line.startswith("celestrova-studio: rebuilt "):
                break
            if line.startswith("celestrova-studio: "):
                sys.exit("bench: the studio did not rebuild one texture: %s" % line.strip())
        times["rebuild"].append((time.perf_counter() - start) * 1000)
        # From its first look at the folder to the database written (the inotify event and the
        # moment a burst takes to settle not counted).
        times["rebuild, as the studio counts it"].append(float(line.rsplit(" in ", 1)[1].split()[0]))
        # As the page does on the state's event: the picture once the module runs on the new database.
        while True:
            worker = state(studio)["worker"]
            if worker["state"] == "running" and worker["pid"] != pid:
                status, _ = status_get(studio, "/picture?frame=%d&format=jpeg&width=640&height=360" % NINE)
                if status == 200:
                    break
            time.sleep(0.005)
        times["shown"].append((time.perf_counter() - start) * 1000)
        time.sleep(1)
    return times


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--server", required=True)
    ap.add_argument("--texdb", required=True, help="celestrova-texdb")
    ap.add_argument("--assets", required=True, help="the sample data: files/, settings/, scenarios/")
    add_cores(ap)
    args = ap.parse_args()
    beside(args.cores)
    dir = tempfile.mkdtemp(prefix="studio-sky-bench-")
    studio = None
    try:
        for part in ("files", "settings"):
            shutil.copytree(os.path.join(args.assets, part), os.path.join(dir, part))
        os.mkdir(os.path.join(dir, "scenarios"))
        shutil.copy(os.path.join(args.assets, "scenarios/day.scn"), os.path.join(dir, "scenarios"))
        files = ["--files", os.path.join(dir, "files"), "--settings", os.path.join(dir, "settings")]
        studio = Studio(args.server, args.cores, files + ["--scenario", os.path.join(dir, "scenarios/day.scn")])
        name = dict(json.loads(studio.get("/api/frame?frame=%d" % NINE)[1])["values"])["old_texture"]
        texture = os.path.join(dir, "files/texdb/celestrova", name + ".png")
        if not os.path.isfile(texture):
            sys.exit("bench: no texture drawn at 09:00 (%r)" % name)
        # Its picture through DXT, from the studio's own database.
        passed = os.path.join(dir, "through-dxt")
        database = os.path.dirname(state(studio)["sky"]["database"])
        subprocess.run([args.texdb, "extract", database, passed], check=True, stdout=subprocess.DEVNULL)
        versions = [os.path.join(passed, name + ".png"), os.path.join(dir, "original.png")]
        shutil.copyfile(texture, versions[1])
        time.sleep(3)  # the scout's first play of the day
        results = measure(studio, texture, versions)
        again = {}
        if statistics.median(results["rebuild"]) > BUDGETS["rebuild"] or max(results["shown"]) > BUDGETS["shown"]:
            again = measure(studio, texture, versions)
    finally:
        if studio:
            studio.stop()
        shutil.rmtree(dir, ignore_errors=True)

    where = "cores %s" % args.cores if args.cores else "all cores"
    print("celestrova-studio, %s, the 2048x1024 %s.png saved %d times:" % (where, name, SAVES))
    print("%-34s %7s %7s %7s  %-15s %s" % ("measure", "least", "median", "most", "budget", "result"))
    missed = 0
    for taking, counts in ((results, not again), (again, True)):
        for what, times in taking.items():
            budget, verdict = "", ""
            if what in BUDGETS:
                figure = statistics.median(times) if what in MEDIAN else max(times)
                ok = figure <= BUDGETS[what]
                missed += counts and not ok
                verdict = "PASS" if ok else "MISSED" if counts else "missed, taken again"
                budget = "%s <= %.0f" % ("median" if what in MEDIAN else "most", BUDGETS[what])
            line = (what + (", again" if taking is again else ""), min(times), statistics.median(times), max(times))
            print("%-34s %7.1f %7.1f %7.1f  %-15s %s" % (*line, budget, verdict))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
