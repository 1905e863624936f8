"""The mutation run: every mutant of src/ built in a worker tree and checked by the suites.

For each mutant, in a tree of its own worker:
1. the host32 build (a build that fails is a mutant the compiler caught);
2. the objects compiled from src/ and the programs built from them compared with the unmutated
   ones: when none changed, the android build's objects are compared too; unchanged there as well,
   the mutant is equivalent and no test runs; changed only there (code that only the android build
   compiles), the mutant waits for the artifact phase;
3. the host32 tests that load the module (and those whose own program changed), fastest first
   and those that killed a mutant of the same file before them, stopping at the first that fails,
   crashes or runs out of time: killed; all passing: survived.
The artifact phase then builds the android-qemu tree of the first worker and checks the waiting
mutants with the artifact suite the same way.

Each result is a file of its own under build/mutate/results/, named by the mutant, so that an
interrupted run goes on where it stopped.
"""

import hashlib
import json
import os
import sys
import threading
import time
from typing import Any, Collection, Dict, List, Optional, Sequence, Tuple

import suites
from pool import share_out
from mutants import mutants_of, names_in
from sites import Mutant
from trees import BuildFailed, Tree, first_error, repository_files

KILLED, SURVIVED, BUILD_FAILED, EQUIVALENT = "killed", "survived", "build failed", "equivalent"
SANITIZED = "host32-asan"  # the preset that judges the survivors again, bounds and undefined behaviour checked
# A mutant's kept result, and a verdict with its detail (None: the artifact suite decides).
Record = Dict[str, Any]
Verdict = Tuple[Optional[str], Record]
SKIPPED_FILES = ("stb_sprintf",)  # the carried third-party library
SOURCE_SUFFIXES = (".c", ".cpp", ".h")


class Site:
    """A mutant with its identity: the file and the text it makes."""

    def __init__(self, mutant: Mutant, original: str) -> None:
        self.mutant = mutant
        self.text = mutant.apply(original)
        self.id = hashlib.sha256((mutant.path + "\0" + self.text).encode()).hexdigest()[:20]

    def describe(self) -> Record:
        m = self.mutant
        return {"id": self.id, "path": m.path, "line": m.line, "column": m.column, "kind": m.kind, "change": m.change}


def find_sites(repo: str, only: Optional[List[str]] = None, kinds: Optional[List[str]] = None) -> List[Site]:
    texts: Dict[str, str] = {}
    for relative in repository_files(repo):
        if not relative.startswith("src/") or not relative.endswith(SOURCE_SUFFIXES):
            continue
        if any(s in relative for s in SKIPPED_FILES):
            continue
        with open(os.path.join(repo, relative), encoding="utf-8") as stream:
            texts[relative] = stream.read()
    # A name is turned into a similar one that the module's sources use anywhere.
    names = names_in(texts.values())
    sites: List[Site] = []
    for relative, text in texts.items():
        if only and not any(o in relative for o in only):
            continue
        sites.extend(Site(m, text) for m in mutants_of(relative, text, names) if not kinds or m.kind in kinds)
    return sites


class Results:
    def __init__(self, folder: str) -> None:
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self._lock = threading.Lock()

    def _file(self, site_id: str) -> str:
        return os.path.join(self.folder, site_id + ".json")

    def get(self, site_id: str) -> Optional[Record]:
        try:
            with open(self._file(site_id)) as stream:
                return json.load(stream)
        except FileNotFoundError:
            return None

    def put(self, site: Site, status: str, **detail: Any) -> Record:
        record = site.describe()
        record.update(status=status, **detail)
        temporary = self._file(site.id) + ".part"
        with open(temporary, "w") as stream:
            json.dump(record, stream, indent=1)
        os.replace(temporary, self._file(site.id))
        return record

    def drop(self, site_id: str) -> None:
        try:
            os.remove(self._file(site_id))
        except FileNotFoundError:
            pass


def log(message: str) -> None:
    with _print_lock:
        print(message, file=sys.stderr, flush=True)


_print_lock = threading.Lock()


class Worker:
    def __init__(self, index: int, repo: str, folder: str, jobs: int) -> None:
        self.index = index
        self.tree = Tree(repo, os.path.join(folder, "trees", f"w{index}"), jobs)
        self.tmp = os.path.join(folder, "tmp", f"w{index}")
        self.tests: Dict[str, List[suites.Test]] = {}  # preset -> [Test]
        self.kills: Dict[str, List[str]] = {}  # source file -> names of tests that killed a mutant of it, latest last

    def prepare(self, files: List[str], presets: Sequence[str]) -> None:
        """Brings the tree's sources and builds up to date and takes the unmutated digests."""
        os.makedirs(self.tree.root, exist_ok=True)
        self.tree.sync(files)
        for preset in presets:
            self.tree.configure(preset)
            self.tree.build(preset)

    def discover(self, preset: str) -> List[suites.Test]:
        tests = suites.discover(self.tree.build_dir(preset), self.tree.module_file(preset), self.tree.root)
        self.tests[preset] = tests
        programs = {self.tree.module_file(preset)}
        for test in tests:
            programs.update(f for f in test.files if suites._is_elf(f))
        self.tree.take_baseline(preset, sorted(programs))
        return tests

    def ordered(self, preset: str, path: str, changed_programs: List[str]) -> List[suites.Test]:
        module = self.tree.module_file(preset)
        module_changed = module in changed_programs
        chosen = [
            t
            for t in self.tests[preset]
            if (module_changed and t.loads_module) or any(f in changed_programs for f in t.files)
        ]
        history = self.kills.get(path, [])
        rank = {name: k for k, name in enumerate(reversed(history))}
        return sorted(chosen, key=lambda t: (rank.get(t.name, len(rank)), t.seconds or 0.0, t.name))

    def remember_kill(self, path: str, name: str) -> None:
        history = self.kills.setdefault(path, [])
        if name in history:
            history.remove(name)
        history.append(name)

    def killed(self, path: str, outcome: suites.Outcome, seconds: float, suite: str = "") -> Tuple[str, Record]:
        """The verdict of a mutant a test failed on, that test run first next time."""
        self.remember_kill(path, outcome.name)
        record: Record = {"test": outcome.name, "how": outcome.how, "detail": outcome.tail, "seconds": seconds}
        if suite:
            record["suite"] = suite
        return KILLED, record

    def check(self, site: Site) -> Verdict:
        """The host32 verdict of a mutant, or None when it waits for the artifact suite."""
        mutant = site.mutant
        self.tree.mutate(mutant.path, site.text)
        start = time.monotonic()
        try:
            self.tree.build("host32", jobs=1)
        except BuildFailed as failure:
            return BUILD_FAILED, {"detail": first_error(failure.output), "seconds": time.monotonic() - start}
        programs = self.tree.changed_programs("host32")
        if not programs:
            if self.tree.changed_objects("host32"):
                why = "host32 objects differ but the programs built from them do not"
            else:
                why = "host32 objects unchanged"
            try:
                self.tree.build("android", target="Celestrova", jobs=1)
            except BuildFailed as failure:
                return BUILD_FAILED, {
                    "detail": "android: " + first_error(failure.output),
                    "seconds": time.monotonic() - start,
                }
            if not self.tree.changed_objects("android"):
                return EQUIVALENT, {"detail": why + ", android objects unchanged", "seconds": time.monotonic() - start}
            return None, {"detail": why + ", android objects differ"}
        tests = self.ordered("host32", mutant.path, programs)
        outcome = suites.run_until_failure(tests, self.tmp)
        seconds = time.monotonic() - start
        if outcome.passed:
            return SURVIVED, {"detail": f"{len(tests)} host32 tests passed", "seconds": seconds}
        return self.killed(mutant.path, outcome, seconds)

    def check_artifact(self, site: Site, parallel: int) -> Tuple[str, Record]:
        mutant = site.mutant
        self.tree.mutate(mutant.path, site.text)
        start = time.monotonic()
        try:
            self.tree.build("android-qemu")
        except BuildFailed as failure:
            return BUILD_FAILED, {
                "detail": "android-qemu: " + first_error(failure.output),
                "seconds": time.monotonic() - start,
            }
        programs = self.tree.changed_programs("android-qemu")
        tests = self.ordered("android-qemu", mutant.path, programs)
        outcome = suites.run_until_failure(tests, self.tmp, parallel=parallel)
        seconds = time.monotonic() - start
        if outcome.passed:
            return SURVIVED, {"detail": f"{len(tests)} artifact tests passed", "seconds": seconds, "suite": "artifact"}
        return self.killed(mutant.path, outcome, seconds, suite="artifact")

    def check_sanitized(self, site: Site, parallel: int) -> Tuple[str, Record]:
        """The host32-asan verdict of a survivor: killed, or survived with what ran."""
        mutant = site.mutant
        self.tree.mutate(mutant.path, site.text)
        start = time.monotonic()
        try:
            self.tree.build(SANITIZED, jobs=1)
        except BuildFailed as failure:
            return SURVIVED, {"asan": "build failed: " + first_error(failure.output)}
        programs = self.tree.changed_programs(SANITIZED)
        if not programs:
            return SURVIVED, {"asan": "code unchanged"}
        tests = self.ordered(SANITIZED, mutant.path, programs)
        outcome = suites.run_until_failure(tests, self.tmp, parallel=parallel)
        seconds = time.monotonic() - start
        if outcome.passed:
            return SURVIVED, {"asan": f"{len(tests)} tests passed", "asan_seconds": seconds}
        return self.killed(mutant.path, outcome, seconds, suite=SANITIZED)


def take_test_times(workers: List[Worker], preset: str, threads: int) -> None:
    """Runs every test of the preset once, unmutated, spread over the workers' trees: their times
    order the runs and bound them; a test that fails here stops the run."""
    tests = workers[0].tests[preset]
    failures: List[str] = []

    def time_one(k: int) -> None:
        worker = workers[k % len(workers)]
        test = worker.tests[preset][k]
        how, seconds, tail = suites.run_one(test, worker.tmp, timeout=test.limit)
        for w in workers:
            if preset in w.tests:
                w.tests[preset][k].seconds = seconds
        if how != "passed":
            failures.append(f"{test.name}: {how} {tail}")

    share_out(list(range(len(tests))), threads, time_one)
    if failures:
        raise SystemExit("mutate: the unmutated tree fails tests, nothing can be judged:\n  " + "\n  ".join(failures))


def run(
    repo: str,
    folder: str,
    workers_count: int,
    only: Optional[List[str]] = None,
    rerun: Collection[str] = (),
    limit: Optional[int] = None,
    kinds: Optional[List[str]] = None,
) -> Tuple[List[Site], Results, float]:
    started = time.monotonic()
    results = Results(os.path.join(folder, "results"))
    sites = find_sites(repo, only, kinds)
    if limit:
        sites = sites[:limit]
    for site in sites:
        record = results.get(site.id)
        if record and record["status"] in rerun:
            results.drop(site.id)
    todo = [s for s in sites if results.get(s.id) is None]
    log(
        f"mutate: {len(sites)} mutants, {len(sites) - len(todo)} already judged, {len(todo)} to run "
        f"on {workers_count} workers"
    )
    files = repository_files(repo)
    cores = len(os.sched_getaffinity(0))
    if todo:
        judge(repo, folder, results, todo, files, workers_count, cores)
    sanitized = [s for s in sites if _waits_for_sanitizers(results.get(s.id))]
    if sanitized:
        # The files as they are now: the repository may have changed during a long run.
        judge_sanitized(repo, folder, results, sanitized, repository_files(repo), workers_count, cores)
    return sites, results, time.monotonic() - started


def _waits_for_sanitizers(record: Optional[Record]) -> bool:
    return record is not None and record["status"] == SURVIVED and "asan" not in record


def _workers(repo: str, folder: str, count: int, cores: int, files: List[str], presets: Sequence[str]) -> List[Worker]:
    workers = [Worker(k, repo, folder, max(1, cores // count)) for k in range(count)]
    log("mutate: preparing the worker trees for " + ", ".join(presets) + " (the first time builds each in full)")
    share_out(workers, count, lambda w: w.prepare(files, presets))
    return workers


def judge_sanitized(
    repo: str, folder: str, results: Results, sites: List[Site], files: List[str], workers_count: int, cores: int
) -> None:
    """The survivors judged again on host32-asan, where a read past a table or an undefined
    operation stops the test."""
    # Few trees (the instrumented build is large), each running a survivor's tests side by side:
    # a survivor passes them all, so nothing is saved by running them one at a time.
    count = min(2, workers_count, len(sites))
    parallel = max(1, workers_count // count)
    log(f"mutate: {len(sites)} survivors to judge on {SANITIZED}")
    workers = _workers(repo, folder, count, cores, files, (SANITIZED,))
    for worker in workers:
        worker.discover(SANITIZED)
    take_test_times(workers, SANITIZED, count * parallel)
    pending = list(sites)
    lock = threading.Lock()
    done = [0]

    def work(worker: Worker) -> None:
        while True:
            with lock:
                if not pending:
                    break
                site = pending.pop(0)
            status, detail = worker.check_sanitized(site, parallel)
            record = results.get(site.id) or {}
            kept = {k: v for k, v in record.items() if k not in site.describe() and k != "status"}
            if status == KILLED:
                kept = {"host32": kept}
            kept.update(detail)
            results.put(site, status, **kept)
            with lock:
                done[0] += 1
                n = done[0]
            m = site.mutant
            extra = (
                f" by {detail['test'].split('  #')[0]} ({detail['how']})"
                if status == KILLED
                else f" ({detail['asan']})"
            )
            log(f"[{SANITIZED} {n}/{len(sites)}] {status:<12} {m.path}:{m.line}:{m.column} {m.change}{extra}")
        worker.tree.restore()

    share_out(workers, count, work)
    for worker in workers:
        worker.tree.sync()  # the repository's files as they are at the end


def judge(
    repo: str, folder: str, results: Results, todo: List[Site], files: List[str], workers_count: int, cores: int
) -> None:
    count = min(workers_count, len(todo))
    workers = _workers(repo, folder, count, cores, files, ("host32", "android"))
    for worker in workers:
        worker.discover("host32")
        worker.tree.take_baseline("android", [worker.tree.module_file("android")])
    take_test_times(workers, "host32", count)
    log(
        f"mutate: {len(workers[0].tests['host32'])} host32 tests, "
        f"{sum(t.loads_module for t in workers[0].tests['host32'])} of them load the module"
    )

    # Mutants of one file stay with one worker while they last, so each rebuild is one object.
    by_file: Dict[str, List[Site]] = {}
    for site in todo:
        by_file.setdefault(site.mutant.path, []).append(site)
    lock = threading.Lock()
    done = [0]
    waiting: List[Site] = []

    def next_site(current: Optional[str]) -> Optional[Site]:
        with lock:
            if current in by_file and by_file[current]:
                return by_file[current].pop(0)
            remaining = [p for p in by_file if by_file[p]]
            if not remaining:
                return None
            path = max(remaining, key=lambda p: len(by_file[p]))
            return by_file[path].pop(0)

    def report(site: Site, status: str, detail: Record) -> None:
        record = results.put(site, status, **detail)
        with lock:
            done[0] += 1
            n = done[0]
        extra = f" by {record['test'].split('  #')[0]} ({record['how']})" if status == KILLED else ""
        m = site.mutant
        log(f"[{n}/{len(todo)}] {status:<12} {m.path}:{m.line}:{m.column} {m.change}{extra}")

    def work(worker: Worker) -> None:
        current = None
        while True:
            site = next_site(current)
            if site is None:
                break
            current = site.mutant.path
            status, detail = worker.check(site)
            if status is None:
                with lock:
                    waiting.append(site)
                continue
            report(site, status, detail)
        worker.tree.restore()

    share_out(workers, count, work)

    if waiting:
        log(f"mutate: {len(waiting)} mutants change only the android build: the artifact suite checks them")
        first = workers[0]
        first.tree.restore()
        first.prepare(files, ("android-qemu",))
        first.discover("android-qemu")
        take_test_times([first], "android-qemu", cores)
        for site in waiting:
            status, detail = first.check_artifact(site, parallel=cores)
            report(site, status, detail)
        first.tree.restore()
    for worker in workers:
        worker.tree.sync()  # the repository's files as they are at the end
