#!/usr/bin/env bash
# Time per script-file function at 1,000, 10,000 and 100,000 functions, like for like: every size
# in a process of its own, sizes interleaved, for the first load, for reloads and for Lua.
#   bench/scripts/flatness.sh BIN_DIR CPU ROUNDS
set -euo pipefail
bin=$1 cpu=${2:-0} rounds=${3:-5}
kinds=(callEveryFunctionFirstLoad callEveryFunctionReload luaCallEveryFunction)
for r in $(seq "$rounds"); do
  for n in 1000 100000 10000; do
    for k in "${kinds[@]}"; do
      t=$(taskset -c "$cpu" "$bin/qxScript_functions_bench" --benchmark_filter="^$k/$n(/|\$)" --benchmark_format=json |
        python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])')
      echo "$k $n $r $t"
    done
  done
done | python3 -c '
import sys, statistics as st, collections
t = collections.defaultdict(dict)
for line in sys.stdin:
    k, n, r, v = line.split()
    t[(k, int(n))][int(r)] = float(v) * 1000 / int(n)  # microseconds per function
for k in ("callEveryFunctionFirstLoad", "callEveryFunctionReload", "luaCallEveryFunction"):
    m = {n: st.median(t[(k, n)].values()) for n in (1000, 10000, 100000)}
    per = [t[(k, 100000)][r] / t[(k, 1000)][r] for r in sorted(t[(k, 1000)])]
    print("%-28s us/fn 1k %.2f 10k %.2f 100k %.2f | 100k / 1k %.2f | rounds %s" % (
        k, m[1000], m[10000], m[100000], m[100000] / m[1000], " ".join("%.2f" % x for x in per)))
'
