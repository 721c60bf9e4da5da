#!/usr/bin/env bash
# A mesh parse in a fresh process with the allocator's defaults (its tables on fresh pages)
# against the steady parse on a warm heap, the two alternating, in processes of their own.
#   bench/scripts/coldFirstParse.sh BIN_DIR CPU ROUNDS [BENCHMARK]
set -euo pipefail
bin=$1 cpu=${2:-0} rounds=${3:-5} name=${4:-BM_ParseStlNoWelding}
one() {
  taskset -c "$cpu" "$bin/qxGeo_bench" --benchmark_filter="^$name\$" --benchmark_format=json "$@" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])'
}
# One timed round: the first parse of the process.
cold() { CALVORA_BENCH_COLD=1 one --benchmark_min_time=0.000000001; }
for r in $(seq "$rounds"); do
  if ((r % 2)); then c=$(cold); w=$(one); else w=$(one); c=$(cold); fi
  echo "$c $w"
done | python3 -c '
import sys, statistics as st
v = [tuple(map(float, line.split())) for line in sys.stdin]
r = [c / w for c, w in v]
print("'"$name"' cold %.2f ms, warm %.2f ms | cold / warm %.2f, worst %.2f | rounds %s" % (
    st.median(c for c, _ in v), st.median(w for _, w in v), st.median(r), max(r), " ".join("%.2f" % x for x in r)))
'
