#!/usr/bin/env bash
# The whole-generation benchmark: hyperfine runs generate and the plain copy side by side at
# N = 0, 30, 300 and 3000 on the same data (at N = 0 also the start-up floor, a program that only loads
# Qt's GUI library and makes a 1 x 1 QImage), prints the medians, the marginal times (time at N minus
# time at 0) and their ratio, generate's start-up above the floor, then the peak memory of generate at
# N = 0 and N = 3000 and the size of the PDF it wrote at N = 3000. The PDF is written to its file as it
# is made, not held in memory, so the peak is not set beside the output's size.
# Usage: bench/run.sh [BUILDDIR [DATADIR [OUTDIR]]]  (defaults: build/bench, BUILDDIR/bench-data,
# BUILDDIR/bench-out). Build first: cmake --preset bench && cmake --build --preset bench -j
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/bench}
DATA=${2:-$BUILD/bench-data}
OUT=${3:-$BUILD/bench-out}
GENERATE=$BUILD/bench/generate
COPY=$BUILD/bench/copy
FLOOR=$BUILD/bench/qimage_floor
SIZES=(0 30 300 3000)

if ! command -v hyperfine >/dev/null || [ ! -x /usr/bin/time ]; then
  apt-get install -y hyperfine time >/dev/null
fi
for P in "$GENERATE" "$COPY" "$FLOOR"; do
  [ -x "$P" ] || { echo "$P is missing: cmake --preset bench && cmake --build --preset bench -j" >&2; exit 1; }
done

bash "$ROOT/bench/make-data.sh" "$DATA" "${SIZES[-1]}"
mkdir -p "$OUT"

for N in "${SIZES[@]}"; do
  RUNS=60
  [ "$N" -ge 3000 ] && RUNS=15
  FLOOR_RUN=()
  [ "$N" -eq 0 ] && FLOOR_RUN=(-n floor "$FLOOR")
  echo "== N = $N"
  hyperfine -N --warmup 3 --runs "$RUNS" --style basic --export-json "$OUT/times-$N.json" \
    -n generate "$GENERATE $OUT/generate.pdf $DATA $N" \
    -n copy "$COPY $OUT/copy.bin $DATA $N" "${FLOOR_RUN[@]}"
done

N=${SIZES[-1]}
for M in 0 "$N"; do
  /usr/bin/time -v "$GENERATE" "$OUT/generate-$M.pdf" "$DATA" "$M" 2>"$OUT/time-generate-$M.txt" || {
    cat "$OUT/time-generate-$M.txt" >&2
    exit 1
  }
  qpdf --check "$OUT/generate-$M.pdf" >/dev/null
done

python3 - "$OUT" "$N" "${SIZES[@]}" <<'PYEOF'
import json
import os
import re
import sys

out, peak_n, sizes = sys.argv[1], sys.argv[2], sys.argv[3:]
median = {}
for n in sizes:
    for r in json.load(open(os.path.join(out, f"times-{n}.json")))["results"]:
        median[(r["command"], n)] = r["median"] * 1000

print()
print("medians in ms; marginal: the median at N minus that at N = 0; ratio: marginal generate / marginal copy")
print(f"{'N':>5} {'generate ms':>12} {'copy ms':>9} {'marginal generate':>18} {'marginal copy':>14} {'ratio':>6}")
for n in sizes:
    g, c = median[("generate", n)], median[("copy", n)]
    mg, mc = g - median[("generate", "0")], c - median[("copy", "0")]
    # A marginal time at or below nought is noise: it has no ratio.
    ratio = f"{mg / mc:6.2f}" if mg > 0 and mc > 0 else "     -"
    print(f"{n:>5} {g:12.1f} {c:9.1f} {mg:18.1f} {mc:14.1f} {ratio}")

floor = median[("floor", "0")]
print()
print(f"start-up: generate at N = 0 {median[('generate', '0')]:.1f} ms, floor (Qt GUI + 1 x 1 QImage) "
      f"{floor:.1f} ms, above the floor {median[('generate', '0')] - floor:.1f} ms")


def peak_mib(n):
    """The maximum resident set size of generate at N = n, in MiB (time reports KiB)."""
    text = open(os.path.join(out, f"time-generate-{n}.txt")).read()
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) / 1024


peak_0, peak_top = peak_mib("0"), peak_mib(peak_n)
size = os.path.getsize(os.path.join(out, f"generate-{peak_n}.pdf"))
print()
print(f"peak memory of generate (maximum resident set): {peak_0:.1f} MiB at N = 0, {peak_top:.1f} MiB at "
      f"N = {peak_n}, {peak_top - peak_0:.1f} MiB more; the PDF written at N = {peak_n}: {size / 2**20:.1f} MiB")
PYEOF
