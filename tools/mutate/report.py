"""The run's summary: how many mutants each verdict got, by kind, and every survivor with its site."""

import collections

from run import BUILD_FAILED, EQUIVALENT, KILLED, SURVIVED

ORDER = (KILLED, SURVIVED, BUILD_FAILED, EQUIVALENT)


def summarise(sites, results, seconds=None):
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
    tested = by_status.get(KILLED, 0) + by_status.get(SURVIVED, 0)
    if tested:
        lines.append(f"  killed of those the suites ran on: {100.0 * by_status.get(KILLED, 0) / tested:.1f} %")
    if seconds is not None:
        lines.append(f"  this run took {seconds / 60.0:.1f} minutes")
    lines.append("")
    lines.append(f"{'kind':<12}" + "".join(f"{status:>14}" for status in ORDER))
    for kind in kinds:
        counts = collections.Counter(r["status"] for r in judged if r["kind"] == kind)
        lines.append(f"{kind:<12}" + "".join(f"{counts.get(status, 0):>14}" for status in ORDER))
    survivors = sorted((r for r in judged if r["status"] == SURVIVED), key=lambda r: (r["path"], r["line"], r["column"], r["change"]))
    lines.append("")
    lines.append(f"survivors ({len(survivors)}):")
    for r in survivors:
        suite = " [artifact]" if r.get("suite") == "artifact" else ""
        lines.append(f"  {r['path']}:{r['line']}:{r['column']}  {r['kind']}: {r['change']}{suite}  ({r['id']})")
    return "\n".join(lines) + "\n"
