#!/usr/bin/env python3
"""Times a benchmark against its anchor: each in a fresh process, the two alternating, K rounds.
Prints both medians, the median of the per-round ratios and every round's ratio.

  bench/scripts/pairs.py CPUS ROUNDS PROGRAM OURS ANCHOR [benchmark options...]
  bench/scripts/pairs.py 4 7 build/bench/bin/qxScript_bench whileMap luaWhileMap
"""
import json
import statistics
import subprocess
import sys


def run(cpus, program, name, extra):
    out = subprocess.run(["taskset", "-c", cpus, program, "--benchmark_filter=^" + name + "$",
                          "--benchmark_format=json"] + extra, capture_output=True, text=True, check=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") != "aggregate"]
    if not runs or runs[0].get("error_occurred"):
        sys.exit("%s: no result" % name)
    return runs[0]["real_time"], runs[0]["time_unit"]


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    cpus, rounds, program, ours, anchor = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
    extra = sys.argv[6:]
    pairs = []
    for k in range(rounds):
        # Each goes first in every other round, so a drift of the machine's speed hits both alike.
        if k % 2 == 0:
            o = run(cpus, program, ours, extra)
            a = run(cpus, program, anchor, extra)
        else:
            a = run(cpus, program, anchor, extra)
            o = run(cpus, program, ours, extra)
        pairs.append((o, a))
    ratios = [o[0] / a[0] for o, a in pairs]
    print("%s %.3f %s | %s %.3f | ratio %.2f | rounds %s" % (
        ours, statistics.median(o[0] for o, _ in pairs), pairs[0][0][1], anchor,
        statistics.median(a[0] for _, a in pairs), statistics.median(ratios), " ".join("%.2f" % r for r in ratios)))


if __name__ == "__main__":
    main()
