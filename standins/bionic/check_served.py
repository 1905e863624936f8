#!/usr/bin/env python3
"""Every import of the Android artifact has its stand-in in the artifact suite.

An import that no stand-in defines would bind to glibc's definition found among the stand-ins'
own dependencies: past any translation bionic's ABI needs, and past a definition the test
executable makes to take the call over. The one import left to glibc on purpose is named below.

usage: check_served.py ARTIFACT STANDIN...
"""

import os
import sys
from typing import Dict, List

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "artifact"))
import check_artifact  # noqa: E402

# Data, not code: the stack protector's canary, read by every protected function. glibc's
# loader exports one, set from the kernel's random bytes at start as bionic sets its own.
LEFT_TO_GLIBC = {"__stack_chk_guard"}


def dynamic_symbols(path: str) -> List[check_artifact.Symbol]:
    with open(path, "rb") as f:
        return check_artifact.Elf32(f.read()).symbols[1:]


def main(artifact: str, standins: List[str]) -> int:
    served: Dict[str, str] = {}
    for path in standins:
        for s in dynamic_symbols(path):
            if s.exported:
                served.setdefault(s.name, os.path.basename(path))
    imports = sorted({s.name for s in dynamic_symbols(artifact) if not s.defined})
    missing = []
    for name in imports:
        where = served.get(name) or ("glibc (data)" if name in LEFT_TO_GLIBC else None)
        print("%-22s %s" % (name, where or "NOT SERVED"))
        if not where:
            missing.append(name)
    # The stand-ins also serve every name the artifact check lets the module import.
    unserved = sorted(n for n in check_artifact.ALLOWED_IMPORTS if n not in served and n not in LEFT_TO_GLIBC)
    for name in unserved:
        print("allowed import %s has no stand-in" % name)
    if missing or unserved:
        print("FAIL: %d import(s) of %s and %d allowed name(s) not served" % (len(missing), artifact, len(unserved)))
        return 1
    print("%d imports of %s, each served" % (len(imports), artifact))
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
