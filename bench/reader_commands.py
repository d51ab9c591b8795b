#!/usr/bin/env python3
"""zelklog's reading commands timed whole, as a support engineer runs them,
beside `grep -c` and a python3 parse of the same file in the same run.

    bench/reader_commands.py ZELKLOG OUTDIR [--generator ZELK_BENCH_LOG]
                             [--standard NAME ZELKLOG COMMANDS]...

Writes a 200 MB error log into OUTDIR with zelk_bench_log (seven-line
records of the library's shape, taking turns between a few processes; by
default the one beside ZELKLOG), then times each command over
it, interleaved, and prints the median of the repetitions with its ratio to
`grep -c` and whether the target holds. Then the follower: -n 10 and the
start of -f on the same log, and the time from a record's write to its line
on the follower's output (inotify on Linux).
"""

import argparse
import json
import os
import resource
import select
import statistics
import subprocess
import sys
import time

LOG_BYTES = 200 << 20
REPETITIONS = int(os.environ.get("ZELK_BENCH_REPETITIONS", "5"))
LATENCY_RECORDS = 50


def write_log(generator, path):
    """The reader benchmarks' log, written by zelk_bench_log (the generator
    of tests/support/bench_log.h, which the tool tests use too)."""
    if os.path.exists(path) and os.path.getsize(path) >= LOG_BYTES:
        return
    subprocess.run([generator, path, str(LOG_BYTES)], check=True, stdout=subprocess.DEVNULL)


def records_of(generator, folder, count):
    """The log's first count records, each as one text."""
    path = os.path.join(folder, "follow-records.log")
    subprocess.run([generator, path, "--records", str(count)], check=True, stdout=subprocess.DEVNULL)
    records = []
    with open(path) as log:
        for line in log:
            if "\tReason=" in line or not records:
                records.append("")
            records[-1] += line
    return records


# The same records as a script would take them apart: header, key=value
# entries grouped by header from each Reason line, one JSON object each.
PYTHON_PARSE = r'''
import json, sys
out = open("/dev/null", "w")
current, header = None, None
def flush():
    if current is not None:
        out.write(json.dumps(current) + "\n")
with open(sys.argv[1], encoding="utf-8", errors="replace") as log:
    for line in log:
        head, tab, body = line.rstrip("\n").partition("\t")
        key, _, value = body.partition("=")
        if current is None or head != header or key == "Reason":
            flush()
            date, clock, pid = head.split(" ")
            current, header = {"stamp": date + " " + clock, "pid": int(pid), "entries": []}, head
        current["entries"].append({"key": key, "value": value})
flush()
'''


def timed(command):
    """Wall-clock seconds, and the processor seconds (user and system) of
    all the command's threads."""
    # grep's output is caught: GNU grep stops at the first match when it
    # writes to /dev/null.
    output = subprocess.PIPE if command[0] == "grep" else subprocess.DEVNULL
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, stdout=output, stderr=subprocess.DEVNULL, check=False)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def row(what, figure, baseline, ratio, target):
    print("  %-46s %12s %12s %10s  %s" % (what, figure, baseline, ratio, target))


def follow_latency(zelklog, generator, folder):
    """Milliseconds from the end of each record's write to its line on the
    follower's output: each record is appended in one write, as the library
    writes it."""
    records = records_of(generator, folder, LATENCY_RECORDS * 2 + 10)
    log = os.path.join(folder, "follow.log")
    with open(log, "w") as out:
        out.write(records[0])
    follower = subprocess.Popen([zelklog, "show", "-f", "--json", "-n", "0", log], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
    latencies = []
    try:
        fd = follower.stdout.fileno()
        pending = b""

        def next_line(limit):
            nonlocal pending
            deadline = time.perf_counter() + limit
            while b"\n" not in pending:
                ready, _, _ = select.select([fd], [], [], max(0, deadline - time.perf_counter()))
                if not ready:
                    return False
                pending += os.read(fd, 65536)
            pending = pending[pending.index(b"\n") + 1:]
            return True

        def append(n):
            with open(log, "a") as out:
                out.write(records[n])
            return time.perf_counter()

        # It has started once a record written now arrives.
        n = 1
        while True:
            append(n)
            n += 1
            if next_line(0.2):
                break
            if n > 50:
                return None
        while next_line(0.2):
            pass
        for _ in range(LATENCY_RECORDS):
            written = append(n)
            n += 1
            if not next_line(10):
                return None
            latencies.append((time.perf_counter() - written) * 1000)
            time.sleep(0.02)
    finally:
        follower.terminate()
        follower.wait()
    return latencies


def first_line_seconds(zelklog, log):
    """Seconds from starting `show -f --json` on the log to its first line."""
    start = time.perf_counter()
    follower = subprocess.Popen([zelklog, "show", "-f", "--json", log], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
    try:
        follower.stdout.readline()
        return time.perf_counter() - start
    finally:
        follower.terminate()
        follower.wait()


COMMANDS = {"show": ["show"], "json": ["show", "--json"], "stats": ["stats"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zelklog")
    parser.add_argument("folder")
    parser.add_argument("--generator", help="zelk_bench_log (default: the one beside ZELKLOG)")
    parser.add_argument("--standard", nargs=3, action="append", default=[], metavar=("NAME", "ZELKLOG", "COMMANDS"),
                        help="a build with one kept routine put back to the standard call (ZELKLOG '-': it could "
                        "not be built), timed beside ZELKLOG on COMMANDS (show, json, stats; comma-separated)")
    arguments = parser.parse_args()
    zelklog, folder = arguments.zelklog, arguments.folder
    generator = arguments.generator or os.path.join(os.path.dirname(zelklog), "zelk_bench_log")
    os.makedirs(folder, exist_ok=True)
    log = os.path.join(folder, "reader-commands.log")
    write_log(generator, log)
    script = os.path.join(folder, "parse_log.py")
    with open(script, "w") as out:
        out.write(PYTHON_PARSE)

    commands = {
        "grep": ["grep", "-c", "VendorError", log],
        "python": [sys.executable, script, log],
        "show": [zelklog, "show", log],
        "json": [zelklog, "show", "--json", log],
        "stats": [zelklog, "stats", log],
        "tail10": [zelklog, "show", "-n", "10", log],
        "tail70": ["tail", "-n", "70", log],
    }
    for name, build, served in arguments.standard:
        for command in served.split(","):
            if build != "-":
                commands["standard %s %s" % (name, command)] = [build] + COMMANDS[command] + [log]
    samples = {name: [] for name in commands}
    cpu_samples = {name: [] for name in commands}
    for _ in range(REPETITIONS):
        for name, command in commands.items():
            wall, cpu = timed(command)
            samples[name].append(wall)
            cpu_samples[name].append(cpu)
    median = {name: statistics.median(values) for name, values in samples.items()}
    cpu = {name: statistics.median(values) for name, values in cpu_samples.items()}
    records = sum(1 for _ in open(log, "rb")) // 7
    mb = os.path.getsize(log) / 1e6

    print()
    print("Reading a %.0f MB error log (%d records), whole commands, median of %d interleaved runs;"
          " %d processors to use" % (mb, records, REPETITIONS, len(os.sched_getaffinity(0))))
    row("", "figure", "baseline", "", "target")
    grep = median["grep"]
    row("grep -c VendorError (baseline)", "%.3f s" % grep, "-", "", "")
    row("python3 parse to JSON (json.dumps per record)", "%.3f s" % median["python"], "%.3f s" % grep,
        "%.1fx" % (median["python"] / grep), "")
    for name, label, limit in (("json", "zelklog show --json", 10), ("show", "zelklog show", 5),
                               ("stats", "zelklog stats", 5)):
        ratio = median[name] / grep
        row("%s / grep -c" % label, "%.3f s" % median[name], "%.3f s" % grep, "%.1fx" % ratio,
            "<= %dx  %s" % (limit, "holds" if ratio <= limit else "NOT HOLDING"))
        print("  %-46s %12s" % ("  %s: records/s, MB/s" % label, "%.0fk, %.0f" % (records / median[name] / 1e3,
                                                                               mb / median[name])))
        # A large log is read on several threads: the processor time, beside
        # grep's (which reads on one).
        print("  %-46s %12s %12s %10s" % ("  %s: processor time" % label, "%.3f s" % cpu[name],
                                         "%.3f s" % cpu["grep"], "%.1fx" % (cpu[name] / cpu["grep"])))
    row("zelklog show --json / python3 parse", "%.3f s" % median["json"], "%.3f s" % median["python"],
        "%.2fx" % (median["json"] / median["python"]), "< 1x  %s" % (
            "holds" if median["json"] < median["python"] else "NOT HOLDING"))
    row("zelklog show -n 10 / tail -n 70", "%.1f ms" % (median["tail10"] * 1000), "%.1f ms" % (median["tail70"] * 1000),
        "%.1fx" % (median["tail10"] / median["tail70"]), "")

    # The routines kept in place of a standard call: the whole command with
    # the routine (this build) and with the standard call (the same tree
    # with bench/standard-calls/NAME.patch applied), in the same run.
    for name, build, served in arguments.standard:
        for command in served.split(","):
            label = "kept %s: %s, standard / kept" % (name, " ".join(["zelklog"] + COMMANDS[command]))
            if build == "-":
                row(label, "-", "-", "not built", "see build/bench-standard/%s.log" % name)
                continue
            standard, kept = median["standard %s %s" % (name, command)], median[command]
            ratio = standard / kept
            row(label, "%.3f s" % standard, "%.3f s" % kept, "%.2fx" % ratio,
                ">= 1.05x  %s" % ("holds" if ratio >= 1.05 else "NOT HOLDING"))

    first = statistics.median(first_line_seconds(zelklog, log) for _ in range(REPETITIONS))
    row("zelklog show -f --json: start to first line", "%.1f ms" % (first * 1000), "", "", "")

    latencies = follow_latency(zelklog, generator, folder)
    if latencies is None:
        row("show -f: write to output", "-", "-", "failed", "no record arrived within 10 s")
    else:
        latencies.sort()
        worst = latencies[-1]
        row("show -f: write to output, median (max) of %d" % len(latencies),
            "%.1f ms" % statistics.median(latencies), "", "(%.1f ms)" % worst,
            "<= 100 ms  %s" % ("holds" if worst <= 100 else "NOT HOLDING"))


if __name__ == "__main__":
    main()
