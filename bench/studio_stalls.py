#!/usr/bin/env python3
"""What could stall the studio, over HTTP on 127.0.0.1: starts celestrova-studio on the sample sky
pinned to two cores, as studio_speed.py does (this program on the others), and measures

  beset    a normal request (the state, then a 640x360 JPEG picture), asked on a connection of its
           own every quarter of a second for 10 s, while 500 connections that sent half a
           request's head wait and 500 send a head a byte a second, each opened again as soon as
           the studio closes it; with how many the studio closed, and its threads and memory
  chunked  a 200 MiB chunked body: what it got, how soon, how much was taken, the studio's peak
           memory before and after
  hang     a worker that stops answering (SIGSTOP), with --worker-timeout 2: how soon the request
           on it is refused (503), and how soon a new worker answers
  crash    a worker killed between requests (SIGABRT): how soon the studio has a new one running

Budgets: beset, every normal request answered within 1 s (the slowest <= 1000 ms); hang, the
refusal within the worker's timeout and a second (<= 3000 ms). A measure that misses is taken once
more and the second taking counts (another program's burst on those cores).

usage: studio_stalls.py --server PROGRAM [--cores LIST] [--seconds N]
"""

import argparse
import http.client
import json
import os
import resource
import selectors
import signal
import socket
import sys
import threading
import time
from dataclasses import dataclass
from typing import Dict, List, Tuple

from studio_speed import Studio, add_cores, beside, percentile

HALF = 500
DRIP = 500
BESET_BUDGET_MS = 1000.0
HANG_TIMEOUT_S = 2
HANG_BUDGET_MS = HANG_TIMEOUT_S * 1000 + 1000.0
ANSWER_WAIT_S = 60.0  # a request unanswered this long counts as this long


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


@dataclass
class Beset:
    times: List[float]
    statuses: Dict[int, int]
    closed: Dict[str, int]
    answers: Dict[str, int]
    held: int
    threads: Tuple[int, int]  # quiet, the most
    rss: Tuple[int, int]  # kB, quiet, the most


def beset(studio: Studio, seconds: float) -> Beset:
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
    return Beset(
        times,
        statuses,
        dict(clients.closed),
        dict(clients.answers),
        held,
        (quiet["Threads"], max(threads)),
        (quiet["VmRSS"], max(rss)),
    )


@dataclass
class Chunked:
    answer: str
    ms: float
    sent: int
    peak: Tuple[int, int]  # kB, before and after


def chunked_body(studio: Studio, megabytes: int) -> Chunked:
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
        if events[0][1] & selectors.EVENT_READ:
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
    return Chunked(line, ms, sent, (before, proc_status(pid)["VmHWM"]))


def worker(studio: Studio) -> Dict[str, object]:
    """The state's worker, asked on a connection of its own (one kept would be closed idle)."""
    conn = http.client.HTTPConnection("127.0.0.1", studio.port, timeout=ANSWER_WAIT_S)
    try:
        conn.request("GET", "/api/state")
        found: Dict[str, object] = json.loads(conn.getresponse().read())["worker"]
        return found
    finally:
        conn.close()


def worker_pid(studio: Studio) -> int:
    pid = worker(studio)["pid"]
    assert isinstance(pid, int)
    return pid


def new_worker(studio: Studio, old: int) -> float:
    """Milliseconds until the studio has another worker than `old` running."""
    start = time.perf_counter()
    while time.perf_counter() - start < ANSWER_WAIT_S:
        w = worker(studio)
        if w["state"] == "running" and w["pid"] not in (None, old):
            break
        time.sleep(0.005)
    return (time.perf_counter() - start) * 1000


@dataclass
class Hang:
    refused_ms: float
    answer: str
    new_worker_ms: float


def hang(studio: Studio) -> Hang:
    old = worker_pid(studio)
    os.kill(old, signal.SIGSTOP)
    ms, status = normal_request(studio.port, "/picture?frame=300&width=64&height=36")
    return Hang(ms, str(status), new_worker(studio, old))


def crash(studio: Studio) -> float:
    old = worker_pid(studio)
    os.kill(old, signal.SIGABRT)
    return new_worker(studio, old)


def main() -> int:
    ap = argparse.ArgumentParser(description=(__doc__ or "").split("\n\n")[0])
    ap.add_argument("--server", required=True)
    ap.add_argument("--seconds", type=float, default=10.0)
    add_cores(ap)
    args = ap.parse_args()
    beside(args.cores)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = HALF + DRIP + 256
    if soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(want, hard), hard))

    studio = Studio(args.server, args.cores, ["--worker-timeout", str(HANG_TIMEOUT_S)])
    try:
        normal_request(studio.port, "/api/state")  # the worker up
        besets = [beset(studio, args.seconds)]
        if max(besets[0].times) > BESET_BUDGET_MS:
            besets.append(beset(studio, args.seconds))
        chunked = chunked_body(studio, 200)
        hangs = [hang(studio)]
        if hangs[0].refused_ms > HANG_BUDGET_MS:
            hangs.append(hang(studio))
        crashed = crash(studio)
    finally:
        studio.stop()

    where = "cores %s" % args.cores if args.cores else "all cores"
    print("celestrova-studio, what could stall it, %s:" % where)
    missed = 0
    for n, b in enumerate(besets):
        last = n == len(besets) - 1
        ok = max(b.times) <= BESET_BUDGET_MS
        missed += last and not ok
        print(
            "  beset by %d half heads and %d heads a byte a second%s: %d normal requests, median %.1f ms, "
            "p95 %.1f ms, max %.1f ms (budget <= %.0f)  %s"
            % (
                HALF,
                DRIP,
                ", again" if n else "",
                len(b.times),
                percentile(b.times, 50),
                percentile(b.times, 95),
                max(b.times),
                BESET_BUDGET_MS,
                verdict(ok, last),
            )
        )
        print(
            "    statuses %s; slow connections closed by the studio %s, their answers %s; held at the end %d"
            % (b.statuses, b.closed, b.answers, b.held)
        )
        print("    studio threads %d quiet, up to %d; resident memory %d kB quiet, up to %d kB" % (b.threads + b.rss))
    print(
        "  a 200 MiB chunked body: %s after %.0f ms and %.1f MiB taken; peak memory %d kB before, %d kB after"
        % (chunked.answer, chunked.ms, chunked.sent / 1048576, chunked.peak[0], chunked.peak[1])
    )
    for n, h in enumerate(hangs):
        last = n == len(hangs) - 1
        ok = h.refused_ms <= HANG_BUDGET_MS
        missed += last and not ok
        print(
            "  a hung worker (--worker-timeout %d)%s: the request on it %s after %.0f ms (budget <= %.0f)  %s; "
            "a new worker running %.0f ms after that"
            % (
                HANG_TIMEOUT_S,
                ", again" if n else "",
                h.answer,
                h.refused_ms,
                HANG_BUDGET_MS,
                verdict(ok, last),
                h.new_worker_ms,
            )
        )
    print("  a worker killed between requests: a new one running after %.0f ms" % crashed)
    return 1 if missed else 0


def verdict(ok: bool, last: bool) -> str:
    return "PASS" if ok else "MISSED" if last else "missed, taken again"


if __name__ == "__main__":
    sys.exit(main())
