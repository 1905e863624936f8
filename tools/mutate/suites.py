"""The suites a mutant is checked with: the tests CTest knows in a build folder, which of them load
the module, and running them one process at a time with a time limit.

A test loads the module when one of the files its command names holds the module's path (the
suites have it compiled in, the artifact checks take it as an argument), or holds the path of a
program of the build that does (the simulator, which the run suites and the trace check start).
"""

import json
import os
import signal
import subprocess
import threading
import time
from typing import Dict, List, Optional, Tuple

from pool import share_out

# A hang is a kill: a test gets this many times its unmutated time, and this much more.
TIME_FACTOR = 5.0
TIME_MARGIN = 15.0


class Test:
    __slots__ = ("name", "command", "cwd", "env", "limit", "files", "loads_module", "seconds")

    def __init__(self, name: str, command: List[str], cwd: str, env: Dict[str, str], limit: float) -> None:
        self.name, self.command, self.cwd, self.env, self.limit = name, command, cwd, env, limit
        self.files: List[str] = []  # the build's own files the command names
        self.loads_module = False
        self.seconds: Optional[float] = None  # unmutated run time

    def timeout(self) -> float:
        if self.seconds is None:
            return self.limit
        return min(self.limit, self.seconds * TIME_FACTOR + TIME_MARGIN)


def _is_elf(path: str) -> bool:
    try:
        with open(path, "rb") as stream:
            return stream.read(4) == b"\x7fELF"
    except OSError:
        return False


def _holds(path: str, needles: List[bytes]) -> bool:
    with open(path, "rb") as stream:
        data = stream.read()
    return any(n in data for n in needles)


def discover(build_dir: str, module_file: str, tree_root: str) -> List[Test]:
    """The tests of a build folder, each marked whether it loads the module."""
    listing = subprocess.run(
        ["ctest", "--show-only=json-v1", "--test-dir", build_dir], check=True, capture_output=True, text=True
    ).stdout
    tests = []
    for entry in json.loads(listing)["tests"]:
        props = {p["name"]: p["value"] for p in entry.get("properties", [])}
        if props.get("DISABLED"):
            continue
        env = dict(item.split("=", 1) for item in props.get("ENVIRONMENT", []))
        tests.append(
            Test(
                entry["name"],
                entry["command"],
                props.get("WORKING_DIRECTORY", build_dir),
                env,
                float(props.get("TIMEOUT", 1500)),
            )
        )

    module_needle = os.fsencode(module_file)
    root = os.path.realpath(tree_root) + os.sep
    # Programs of the build that hold the module's path: the ones a test may start.
    starters = set()
    for folder, _, names in os.walk(build_dir):
        for name in names:
            path = os.path.join(folder, name)
            if (
                os.access(path, os.X_OK)
                and not name.endswith(".so")
                and _is_elf(path)
                and _holds(path, [module_needle])
            ):
                starters.add(path)
    needles = [module_needle] + [os.fsencode(p) for p in sorted(starters)]
    for test in tests:
        for argument in test.command:
            if not os.path.isabs(argument):
                continue
            named = os.path.realpath(argument)
            if named.startswith(root) and os.path.isfile(named):
                test.files.append(named)
        test.loads_module = any(os.path.realpath(module_file) == f or _holds(f, needles) for f in test.files) or any(
            a == module_file for a in test.command
        )
    return tests


class Outcome:
    __slots__ = ("passed", "name", "how", "seconds", "tail")

    def __init__(self, passed: bool, name: str = "", how: str = "", seconds: float = 0.0, tail: str = "") -> None:
        # name: the test that did not pass
        self.passed, self.name, self.how, self.seconds, self.tail = passed, name, how, seconds, tail


def run_one(test: Test, tmpdir: str, timeout: Optional[float] = None) -> Tuple[str, float, str]:
    """(how, seconds, tail of the output): how is "passed", "failed", "crashed" or "timed out"."""
    env = dict(os.environ)
    env.update(test.env)
    env["TMPDIR"] = tmpdir
    os.makedirs(tmpdir, exist_ok=True)
    log_path = os.path.join(tmpdir, f"test-{threading.get_ident()}.log")
    start = time.monotonic()
    with open(log_path, "wb") as log:
        process = subprocess.Popen(
            test.command,
            cwd=test.cwd,
            env=env,
            stdout=log,
            stderr=subprocess.STDOUT,
            stdin=subprocess.DEVNULL,
            start_new_session=True,
        )
        try:
            code = process.wait(timeout=timeout if timeout is not None else test.timeout())
            how = "passed" if code == 0 else ("crashed" if code < 0 else "failed")
        except subprocess.TimeoutExpired:
            # The whole group the test started, by the id of the process this run started.
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            how = "timed out"
    seconds = time.monotonic() - start
    tail = ""
    if how != "passed":
        with open(log_path, "rb") as log:
            lines = log.read().decode("utf-8", "replace").splitlines()
        failures = [line for line in lines if "Failure" in line or "error" in line.lower() or "FAILED" in line]
        tail = (failures[0] if failures else (lines[-1] if lines else "")).strip()[:200]
    os.remove(log_path)
    return how, seconds, tail


def run_until_failure(tests: List[Test], tmpdir: str, parallel: int = 1) -> Outcome:
    """Runs the tests in their order (on `parallel` threads), stopping at the first that does not
    pass."""
    found = []

    def work(test: Test) -> bool:
        how, seconds, tail = run_one(test, tmpdir)
        if how == "passed":
            return False
        found.append(Outcome(False, test.name, how, seconds, tail))
        return True

    share_out(tests, parallel, work)
    return found[0] if found else Outcome(True)
