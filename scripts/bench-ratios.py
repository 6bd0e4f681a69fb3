#!/usr/bin/env python3
"""One table of every ratio the benchmarks report, from their JSON output.

Each benchmark names its twin in its own way:
  store_bench      store_<q>[/args]          beside bare_<q>[/args]
  dashboard_bench  BM_<case>[/args]          beside BM_StoreOnly_<case>[/args]
                   BM_Action_<case>          beside BM_OneRefresh_<case> (a status action
                                             beside one refresh of the same screen)
                   BM_Chart/<days>           beside BM_ChartRefresh/<days> (the drawn chart
                                             beside a whole refresh over the same days)
  payments_bench   BM_Refresh_<case>, BM_<case> beside BM_StoreOnly_<case>
  startup_bench    BM_StartupToFirstScreen/<n>/... beside the run labelled "bare ..."; the
                   runs of STARTUP_TWINS also beside their twin label (the file with
                   recurring series beside the file without them, and beside the same
                   rows without the series); likewise BM_StartupStress: the half-overdue
                   file beside a bare window started after the bare overdue sweep. Each
                   start-up pair is shown twice: to the first painted screen, and to the
                   end of all start-up work (settled_ms; the work the program leaves until
                   after its first paint included)
  server_bench     BM_Server_<case>          beside BM_File_<case> (the same on a shared
                                             database as on the data file; goal 2)
  any              BM_Growth_<case>/<rows>/... beside BM_Growth_<case>/100000/...
                   (the same business over a longer or shorter history)
  statement_bench  BM_Growth_StatementMatch/1000000 beside BM_Growth_StatementMatch/100000
                   (a 10,000-line statement matched over either history; goal 1.3), and
                   its halves BM_Growth_StatementReads and BM_Growth_StatementProposals
The ratio is ours over the twin, on real (wall-clock) time; a benchmark with
repetitions counts with its median. Where both runs
report a peak memory counter (peak_MiB), its ratio is shown as well.

usage: bench-ratios.py FILE.json...
"""
import json
import os
import sys

STARTUP_TWINS = [
    ("100,000 transactions, 500 series", "100,000 transactions"),
    ("100,000 transactions, 500 series", "100,000 transactions, the series' payments as plain rows"),
]
UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def runs_of(path):
    with open(path, encoding="utf-8") as handle:
        data = json.load(handle)
    # A benchmark run with repetitions is taken at its median.
    runs = {}
    medians = {}
    for run in data.get("benchmarks", []):
        if "error_occurred" in run:
            continue
        if run.get("run_type", "iteration") == "aggregate":
            if run.get("aggregate_name") == "median":
                medians[run["run_name"]] = dict(run, name=run["run_name"])
            continue
        runs[run["name"]] = run
    runs.update(medians)
    return runs


def ms(run):
    return run["real_time"] * UNIT_MS[run.get("time_unit", "ns")]


def twin_names(name):
    base, slash, rest = name.partition("/")
    suffix = slash + rest
    if base.startswith("BM_Growth_"):
        size, _, more = rest.partition("/")
        if size == "100000":
            return []
        return [base + "/100000" + ("/" + more if more else "")]
    if base.startswith("BM_Server_"):
        return ["BM_File_" + base[len("BM_Server_"):] + suffix]
    if base.startswith("BM_File_"):
        return []
    if base.startswith("store_"):
        return ["bare_" + base[len("store_"):] + suffix]
    if base == "BM_Chart":
        return ["BM_ChartRefresh" + suffix]
    if base.startswith("BM_Action_"):
        return ["BM_OneRefresh_" + base[len("BM_Action_"):] + suffix]
    if base.startswith("BM_") and not base.startswith("BM_StoreOnly_") and not base.startswith("BM_OneRefresh_"):
        case = base[len("BM_"):]
        names = ["BM_StoreOnly_" + case + suffix]
        if case.startswith("Refresh_"):
            names.append("BM_StoreOnly_" + case[len("Refresh_"):] + suffix)
        return names
    return []


def pairs(runs):
    # A family with a run labelled "bare ..." (start-up) compares the others with it.
    bare = {}
    for name, run in runs.items():
        if run.get("label", "").startswith("bare"):
            bare[name.partition("/")[0]] = name
    by_label = {(name.partition("/")[0], run.get("label", "")): name for name, run in runs.items()}
    for name, run in runs.items():
        family = name.partition("/")[0]
        if family in bare:
            if name != bare[family]:
                yield name, bare[family]
            for label, twin_label in STARTUP_TWINS:
                if run.get("label", "") == label and (family, twin_label) in by_label:
                    yield name, by_label[(family, twin_label)]
            continue
        for twin in twin_names(name):
            if twin in runs:
                yield name, twin
                break


def main(paths):
    rows = []
    for path in paths:
        runs = runs_of(path)
        program = os.path.basename(path).removesuffix(".json").removeprefix("bench_")
        for name, twin in pairs(runs):
            ours, theirs = ms(runs[name]), ms(runs[twin])
            label = runs[name].get("label", "")
            case = program + ": " + name + (" (" + label + ")" if label else "")
            ours_mib = runs[name].get("peak_MiB")
            theirs_mib = runs[twin].get("peak_MiB")
            memory = ours_mib / theirs_mib if ours_mib and theirs_mib else None
            rows.append((case, ours, twin, theirs, ours / theirs if theirs > 0 else float("nan"), memory))
            # Start-up also reports when all its work is done, the work left
            # until after the first paint included.
            ours_settled = runs[name].get("settled_ms")
            theirs_settled = runs[twin].get("settled_ms")
            if ours_settled and theirs_settled:
                rows.append((case + " [all start-up work done]", ours_settled, twin, theirs_settled,
                             ours_settled / theirs_settled, None))
    if not rows:
        print("no benchmark with a twin reported a time", file=sys.stderr)
        return 1
    width = max(len(row[0]) for row in rows)
    twin_width = max(len(row[2]) for row in rows)
    print()
    print(f"{'case':<{width}}  {'ours ms':>10}  {'twin':<{twin_width}}  {'twin ms':>10}  {'ratio':>6}  {'memory':>6}")
    for case, ours, twin, theirs, ratio, memory in rows:
        memory_text = f"{memory:>6.2f}" if memory is not None else f"{'':>6}"
        print(f"{case:<{width}}  {ours:>10.3f}  {twin:<{twin_width}}  {theirs:>10.3f}  {ratio:>6.2f}  {memory_text}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
