#!/usr/bin/env bash
# A mesh parse in a fresh process with the allocator's defaults (its tables on fresh pages)
# against the steady parse on a warm heap, the two alternating, in processes of their own.
#   bench/scripts/coldFirstParse.sh BIN_DIR CPU ROUNDS [BENCHMARK]
# Before each process a primer touches PRIME_MB (default 256) of huge-page memory and frees it:
# this VM hands memory freed for a few seconds back to its host, and a process that then touches
# it waits on the host, not on its own work (an 84 MB touch alone takes 13 ms right after such a
# primer and 100-700 ms after four idle seconds). A desktop keeps its RAM, so the primed figure is
# the process's own cost; PRIME_MB=0 gives the unprimed one.
set -euo pipefail
bin=$1 cpu=${2:-0} rounds=${3:-5} name=${4:-BM_ParseStlNoWelding} prime=${PRIME_MB:-256}
primer() {
  ((prime > 0)) || return 0
  taskset -c "$cpu" python3 -c '
import mmap, sys
n = int(sys.argv[1]) << 20
m = mmap.mmap(-1, n, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
m.madvise(mmap.MADV_HUGEPAGE)
for i in range(0, n, 4096): m[i] = 1
' "$prime"
}
one() {
  primer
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
print("'"$name"' primed '"$prime"' MB | cold %.2f ms, warm %.2f ms | cold / warm %.2f, worst %.2f | rounds %s" % (
    st.median(c for c, _ in v), st.median(w for _, w in v), st.median(r), max(r), " ".join("%.2f" % x for x in r)))
'
