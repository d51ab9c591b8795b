#!/usr/bin/env python3
"""The library's routines kept in place of a standard call, each timed
through the public log call beside the same tree with the routine put back
to the standard call (bench/standard-calls/NAME.patch), in the same run.

    bench/library_calls.py ZELK_BENCH OUTDIR [--standard NAME ZELK_BENCH FILTER]...

For each routine both zelk_bench builds run the benchmark that FILTER names,
one after the other and in turns (which goes first alternates), ROUNDS times
(ZELK_BENCH_STANDARD_ROUNDS, default 7): a burst of load on the machine hits
both builds alike. The row is the ratio of the medians, standard / kept,
against 1.05x; every run's figure is printed below it.
"""

import argparse
import json
import os
import statistics
import subprocess

ROUNDS = int(os.environ.get("ZELK_BENCH_STANDARD_ROUNDS", "7"))
TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def row(what, figure, baseline, comparison, target):
    print("  %-46s %12s %12s %10s  %s" % (what, figure, baseline, comparison, target))


def one_run(bench, bench_filter, out):
    """Nanoseconds per log call of the one benchmark that bench_filter names."""
    run = subprocess.run([bench, "--benchmark_filter=" + bench_filter, "--benchmark_out=" + out,
                          "--benchmark_out_format=json"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         universal_newlines=True)
    if run.returncode != 0:
        raise RuntimeError("%s exited with %d: %s" % (bench, run.returncode, run.stderr.strip()[-200:]))
    with open(out) as results:
        runs = [b for b in json.load(results)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    if len(runs) != 1 or runs[0].get("error_occurred"):
        raise RuntimeError("%s: %s names %d benchmarks, or its run failed" % (bench, bench_filter, len(runs)))
    return runs[0]["real_time"] * TO_NS[runs[0]["time_unit"]]


def shown(ns):
    return "%.1f us" % (ns / 1e3) if ns >= 1e4 else "%.0f ns" % ns


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bench")
    parser.add_argument("folder")
    parser.add_argument("--standard", nargs=3, action="append", default=[], metavar=("NAME", "ZELK_BENCH", "FILTER"),
                        help="a build with one kept routine put back to the standard call (ZELK_BENCH '-': it "
                        "could not be built), timed beside BENCH on the benchmark FILTER names")
    arguments = parser.parse_args()
    os.makedirs(arguments.folder, exist_ok=True)
    if not arguments.standard:
        return

    print()
    print("The library's kept routines, the public log call with the standard call / with the routine;"
          " median of %d runs each, taking turns; load average %s" % (ROUNDS, open("/proc/loadavg").read().split()[0]))
    row("", "standard", "kept", "", "target")
    for name, standard_bench, bench_filter in arguments.standard:
        label = "kept %s: %s" % (name, bench_filter.strip("^$"))
        if standard_bench == "-":
            row(label, "-", "-", "not built", "see build/bench-standard/%s.log" % name)
            continue
        builds = {"kept": arguments.bench, "standard": standard_bench}
        samples = {"kept": [], "standard": []}
        try:
            for round_number in range(ROUNDS):
                order = ("kept", "standard") if round_number % 2 == 0 else ("standard", "kept")
                for which in order:
                    out = os.path.join(arguments.folder, "standard-call.%s.%s.json" % (name, which))
                    samples[which].append(one_run(builds[which], bench_filter, out))
        except RuntimeError as failure:
            row(label, "-", "-", "failed", str(failure))
            continue
        standard, kept = statistics.median(samples["standard"]), statistics.median(samples["kept"])
        ratio = standard / kept
        row(label, shown(standard), shown(kept), "%.3fx" % ratio,
            ">= 1.05x  %s" % ("holds" if ratio >= 1.05 else "NOT HOLDING"))
        for which in ("standard", "kept"):
            print("    %-8s runs: %s" % (which, ", ".join(shown(ns) for ns in samples[which])))


if __name__ == "__main__":
    main()
