#!/usr/bin/env python3
"""Whole processes side by side: runs each command of a set in turn, round after round, and prints one
table row per command with the medians of wall time and processor time (user + system, all threads),
the largest resident size of any run, the medians of voluntary and involuntary context switches, the
cost per entry and the ratio of wall times to the reference command.

usage: scan_bench.py SPEC_JSON
  SPEC_JSON: {"label": text, "entries": N, "runs": R, "reference": name,
              "tools": [[name, [argv...], [path...]], ...]}
  The optional paths of a command are removed before each of its runs, outside its time: the scan's
  index from the run before, whose blocks the file system would otherwise free inside the next run (in the
  program the replaced index is still open then, and its blocks are freed when a worker closes it).
The first round is a warm-up (page cache) and is not counted; the order of the commands rotates from
round to round so none always runs right after another. A command that fails stops the benchmark.
"""
import json
import os
import statistics
import subprocess
import sys
import time


def run_once(argv, fresh=()):
    for path in fresh:
        for suffix in ("", "-journal", "-wal", "-shm"):
            try:
                os.remove(path + suffix)
            except FileNotFoundError:
                pass
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd="/")
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"scan_bench: {' '.join(argv)} failed")
    return {
        "wall": wall,
        "cpu": usage.ru_utime + usage.ru_stime,
        "rss": usage.ru_maxrss / 1024.0,  # MiB
        "vcs": usage.ru_nvcsw,
        "ivcs": usage.ru_nivcsw,
    }


def main():
    spec = json.loads(sys.argv[1])
    tools = spec["tools"]
    runs = int(spec["runs"])
    entries = int(spec["entries"])
    tools = [(t[0], t[1], t[2] if len(t) > 2 else []) for t in tools]
    for _, argv, fresh in tools:
        run_once(argv, fresh)  # warm-up
    results = {name: [] for name, _, _ in tools}
    for r in range(runs):
        order = tools[r % len(tools):] + tools[:r % len(tools)]
        for name, argv, fresh in order:
            results[name].append(run_once(argv, fresh))

    def med(name, key):
        return statistics.median(x[key] for x in results[name])

    ref = spec.get("reference")
    print(f"\n{spec['label']}: {entries:,} entries, {runs} runs each (medians; peak = largest of any run)")
    print(f"  {'':<12} {'wall s':>7} {'CPU s':>7} {'peak MiB':>9} {'vol cs':>8} {'invol cs':>8}"
          f" {'us/entry':>9} {'CPU us/e':>9} {'vs ref':>7}   wall of each run")
    for name, _, _ in tools:
        wall = med(name, "wall")
        ratio = f"{wall / med(ref, 'wall'):.2f}x" if ref in results else "-"
        print(f"  {name:<12} {wall:7.2f} {med(name, 'cpu'):7.2f} {max(x['rss'] for x in results[name]):9.1f}"
              f" {med(name, 'vcs'):8.0f} {med(name, 'ivcs'):8.0f} {wall / entries * 1e6:9.2f}"
              f" {med(name, 'cpu') / entries * 1e6:9.2f} {ratio:>7}   "
              + " ".join(f"{x['wall']:.2f}" for x in results[name]))
    # One line a script can collect: label, then name=wall-median per command.
    print("RESULT " + json.dumps({"label": spec["label"], "entries": entries,
                                  "wall": {n: med(n, "wall") for n, _, _ in tools},
                                  "rss": {n: max(x["rss"] for x in results[n]) for n, _, _ in tools}}))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
