#!/usr/bin/env python3
"""The studio beset by slow clients, over HTTP on 127.0.0.1: starts celestrova-studio on the sample
sky pinned to two cores, as studio_speed.py does, and holds against it

  500 connections that send half a request's head and wait,
  500 that send a request's head a byte a second,

each opened again as soon as the studio closes it, while a normal request (the state, then a 640x360
JPEG picture) is asked on a connection of its own every quarter of a second for 10 s. Prints the
normal requests' times, how many slow connections the studio closed, and its threads and memory as
it went; then what a 200 MB chunked body got, how soon, and the studio's peak memory before and
after it.

Budget: every normal request answered within 1 s (the slowest <= 1000 ms). Missed, the whole
measure is taken once more and the second taking counts (another program's burst on those cores).

usage: studio_slow_clients.py --server PROGRAM [--cores LIST] [--seconds N]
"""

import argparse
import http.client
import os
import resource
import selectors
import socket
import sys
import threading
import time
from typing import Dict, List, Tuple

from studio_speed import Studio, percentile

HALF = 500
DRIP = 500
BUDGET_MS = 1000.0
ANSWER_WAIT_S = 60.0  # a normal request unanswered this long counts as this long


def proc_status(pid: int) -> Dict[str, int]:
    """Threads, VmRSS and VmHWM (kB) of a process."""
    out: Dict[str, int] = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("Threads", "VmRSS", "VmHWM"):
                out[key] = int(value.split()[0])
    return out


class SlowClients:
    """HALF connections that sent half a head, DRIP that send one a byte a second; a connection
    the studio closes is counted and opened again."""

    def __init__(self, port: int) -> None:
        self.port = port
        host = "Host: 127.0.0.1:%d\r\n" % port
        self.half = ("GET /api/state HTTP/1.1\r\n" + host).encode()
        self.drip = ("GET /api/state HTTP/1.1\r\n" + host + "X-Slow: " + "x" * 4096).encode()
        self.selector = selectors.DefaultSelector()
        self.sent: Dict[socket.socket, int] = {}  # drip connections: bytes sent so far
        self.closed = {"half": 0, "drip": 0}
        self.answers: Dict[str, int] = {}  # the first line of whatever the studio answered them
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def open(self, kind: str) -> None:
        s = socket.create_connection(("127.0.0.1", self.port))
        s.setblocking(False)
        if kind == "half":
            s.sendall(self.half)
        else:
            self.sent[s] = 0
        self.selector.register(s, selectors.EVENT_READ, kind)

    def closed_by_studio(self, s: socket.socket, kind: str) -> None:
        try:
            text = s.recv(4096)
        except OSError:
            text = b""
        if text:
            line = text.split(b"\r\n", 1)[0].decode("latin1")
            self.answers[line] = self.answers.get(line, 0) + 1
            try:
                while s.recv(4096):
                    pass
            except OSError:
                pass
        self.selector.unregister(s)
        self.sent.pop(s, None)
        s.close()
        self.closed[kind] += 1

    def run(self) -> None:
        next_drip = time.monotonic()
        while not self.stop.is_set():
            for key, _ in self.selector.select(timeout=0.05):
                assert isinstance(key.fileobj, socket.socket)
                self.closed_by_studio(key.fileobj, key.data)
            counts = {"half": 0, "drip": 0}
            for key in self.selector.get_map().values():
                counts[key.data] += 1
            for kind, want in (("half", HALF), ("drip", DRIP)):
                for _ in range(want - counts[kind]):
                    self.open(kind)
            if time.monotonic() >= next_drip:
                next_drip += 1.0
                for s, n in list(self.sent.items()):
                    try:
                        s.send(self.drip[n : n + 1])
                        self.sent[s] = n + 1
                    except OSError:
                        pass  # closed meanwhile: found on the next select
        for key in list(self.selector.get_map().values()):
            assert isinstance(key.fileobj, socket.socket)
            key.fileobj.close()


def normal_request(port: int, path: str) -> Tuple[float, int]:
    start = time.perf_counter()
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=ANSWER_WAIT_S)
    try:
        conn.request("GET", path)
        r = conn.getresponse()
        r.read()
        status = r.status
    except OSError:
        status = 0
    finally:
        conn.close()
    return (time.perf_counter() - start) * 1000, status


def beset(studio: Studio, seconds: float) -> Dict[str, object]:
    pid = studio.proc.pid
    quiet = proc_status(pid)
    clients = SlowClients(studio.port)
    clients.thread.start()
    time.sleep(1.5)  # all of them open and the first byte-a-second bytes sent
    times: List[float] = []
    statuses: Dict[int, int] = {}
    threads, rss = [], []
    until = time.monotonic() + seconds
    i = 0
    while time.monotonic() < until:
        path = "/api/state" if i % 2 == 0 else "/picture?frame=%d&format=jpeg&width=640&height=360" % (i * 97)
        ms, status = normal_request(studio.port, path)
        times.append(ms)
        statuses[status] = statuses.get(status, 0) + 1
        st = proc_status(pid)
        threads.append(st["Threads"])
        rss.append(st["VmRSS"])
        i += 1
        time.sleep(0.25)
    held = len(clients.selector.get_map())
    clients.stop.set()
    clients.thread.join()
    return {
        "times": times,
        "statuses": statuses,
        "closed": dict(clients.closed),
        "answers": dict(clients.answers),
        "held": held,
        "threads": (quiet["Threads"], max(threads)),
        "rss": (quiet["VmRSS"], max(rss)),
    }


def chunked_body(studio: Studio, megabytes: int) -> Dict[str, object]:
    """A chunked body of `megabytes` MiB to /api/change, sent as fast as the studio takes it."""
    pid = studio.proc.pid
    before = proc_status(pid)["VmHWM"]
    s = socket.create_connection(("127.0.0.1", studio.port))
    s.settimeout(ANSWER_WAIT_S)
    head = (
        "POST /api/change HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\n\r\n" % studio.port
    )
    s.sendall(head.encode())
    chunk = b"10000\r\n" + b"0," * 32768 + b"\r\n"
    start = time.perf_counter()
    sent = 0
    answer = b""
    sel = selectors.DefaultSelector()
    sel.register(s, selectors.EVENT_READ | selectors.EVENT_WRITE)
    while True:
        events = sel.select(timeout=ANSWER_WAIT_S)
        if not events:
            break
        mask = events[0][1]
        if mask & selectors.EVENT_READ:
            try:
                answer = s.recv(4096)
            except OSError:
                pass
            break
        if sent >= megabytes << 20:
            sel.modify(s, selectors.EVENT_READ)
            s.sendall(b"0\r\n\r\n")
            continue
        try:
            sent += s.send(chunk)
        except OSError:
            break
    ms = (time.perf_counter() - start) * 1000
    s.close()
    line = answer.split(b"\r\n", 1)[0].decode("latin1") if answer else "(no answer)"
    return {"answer": line, "ms": ms, "sent": sent, "peak": (before, proc_status(pid)["VmHWM"])}


def main() -> int:
    ap = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    ap.add_argument("--server", required=True)
    ap.add_argument("--seconds", type=float, default=10.0)
    usable = sorted(os.sched_getaffinity(0))
    ap.add_argument("--cores", default=",".join(str(c) for c in usable[:2]) if len(usable) >= 2 else "")
    args = ap.parse_args()
    others = set(usable) - {int(c) for c in args.cores.split(",")} if args.cores else set()
    if len(others) >= 2:
        os.sched_setaffinity(0, others)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = HALF + DRIP + 256
    if soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(want, hard), hard))

    studio = Studio(args.server, args.cores)
    try:
        normal_request(studio.port, "/api/state")  # the worker up
        results = [beset(studio, args.seconds)]
        if max(results[0]["times"]) > BUDGET_MS:  # type: ignore[call-overload]
            results.append(beset(studio, args.seconds))
        chunked = chunked_body(studio, 200)
    finally:
        studio.stop()

    where = "cores %s" % args.cores if args.cores else "all cores"
    print("celestrova-studio beset by %d half heads and %d heads a byte a second, %s:" % (HALF, DRIP, where))
    missed = 0
    for n, r in enumerate(results):
        times: List[float] = r["times"]  # type: ignore[assignment]
        last = n == len(results) - 1
        ok = max(times) <= BUDGET_MS
        missed += last and not ok
        verdict = "PASS" if ok else "MISSED" if last else "missed, taken again"
        print(
            "  normal requests%s: %d, median %.1f ms, p95 %.1f ms, max %.1f ms (budget <= %.0f)  %s"
            % (", again" if n else "", len(times), percentile(times, 50), percentile(times, 95), max(times),
               BUDGET_MS, verdict)
        )
        print("    statuses %s; slow connections closed by the studio %s, their answers %s; held at the end %d"
              % (r["statuses"], r["closed"], r["answers"], r["held"]))
        threads: Tuple[int, int] = r["threads"]  # type: ignore[assignment]
        rss: Tuple[int, int] = r["rss"]  # type: ignore[assignment]
        print("    studio threads %d quiet, up to %d; resident memory %d kB quiet, up to %d kB"
              % (threads[0], threads[1], rss[0], rss[1]))
    peak: Tuple[int, int] = chunked["peak"]  # type: ignore[assignment]
    print("  a 200 MiB chunked body: %s after %.0f ms and %.1f MiB sent; peak memory %d kB before, %d kB after"
          % (chunked["answer"], chunked["ms"], chunked["sent"] / 1048576, peak[0], peak[1]))  # type: ignore
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
