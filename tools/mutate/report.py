"""The run's summary: how many mutants each verdict got, by kind, and every survivor with its site."""

import collections
from typing import List, Optional

from run import BUILD_FAILED, EQUIVALENT, KILLED, SANITIZED, SURVIVED, Results, Site

ORDER = (KILLED, SURVIVED, BUILD_FAILED, EQUIVALENT)


def summarise(sites: List[Site], results: Results, seconds: Optional[float] = None) -> str:
    records = []
    for site in sites:
        record = results.get(site.id)
        if record:
            record["column"] = site.mutant.column  # also for results kept before columns were
        records.append(record)
    judged = [r for r in records if r]
    by_status = collections.Counter(r["status"] for r in judged)
    kinds = sorted({r["kind"] for r in judged})
    lines = []
    lines.append(f"mutants: {len(sites)}, judged: {len(judged)}")
    lines.append("  " + ", ".join(f"{status}: {by_status.get(status, 0)}" for status in ORDER))
    killers = collections.Counter(r.get("suite", "host32") for r in judged if r["status"] == KILLED)
    if killers:
        lines.append("  killed by the suites of " + ", ".join(f"{s}: {n}" for s, n in sorted(killers.items())))
    unjudged = sum(1 for r in judged if r["status"] == SURVIVED and "asan" not in r)
    if unjudged:
        lines.append(f"  survivors not yet judged on {SANITIZED}: {unjudged}")
    tested = by_status.get(KILLED, 0) + by_status.get(SURVIVED, 0)
    if tested:
        lines.append(f"  killed of those the suites ran on: {100.0 * by_status.get(KILLED, 0) / tested:.1f} %")
    if seconds is not None:
        lines.append(f"  this run took {seconds / 60.0:.1f} minutes")
    lines.append("")
    lines.append(f"{'kind':<12}" + "".join(f"{status:>14}" for status in ORDER) + f"{'by ' + SANITIZED:>18}")
    for kind in kinds:
        counts = collections.Counter(r["status"] for r in judged if r["kind"] == kind)
        sanitized = sum(1 for r in judged if r["kind"] == kind and r.get("suite") == SANITIZED)
        lines.append(f"{kind:<12}" + "".join(f"{counts.get(status, 0):>14}" for status in ORDER) + f"{sanitized:>18}")
    survivors = sorted(
        (r for r in judged if r["status"] == SURVIVED), key=lambda r: (r["path"], r["line"], r["column"], r["change"])
    )
    lines.append("")
    lines.append(f"survivors ({len(survivors)}):")
    for r in survivors:
        suite = " [artifact]" if r.get("suite") == "artifact" else ""
        evidence = r.get("probe")
        if evidence:
            verdict = "the same output" if evidence.get("same") else "DIFFERS"
            suite += f" [probe {evidence['probe']}: {verdict}, {evidence.get('lines', 0)} lines]"
        lines.append(f"  {r['path']}:{r['line']}:{r['column']}  {r['kind']}: {r['change']}{suite}  ({r['id']})")
    return "\n".join(lines) + "\n"
