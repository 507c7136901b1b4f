#!/usr/bin/env bash
# Fuzzes each libFuzzer target (fuzz/) for a bounded time, in the sanitizer build that scripts/test.sh
# makes (clang, ASan + UBSan, -DVERDANTO_FUZZ=ON); builds the targets first when they are missing.
# A finding fails the run: keep its input in fuzz/corpus/<target>/ as a regression input once mended.
# FUZZ_SECONDS is the fuzzing time in all (default 170).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build/asan
if [ ! -x "$BUILD/fuzz/builder_fuzzer" ]; then
  CC=clang CXX=clang++ cmake --preset asan -DVERDANTO_FUZZ=ON >/dev/null
  cmake --build --preset asan -j "$(nproc)" --target fuzzers
fi

export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
TOTAL=${FUZZ_SECONDS:-170}
# Shares of the time, out of 170: the builder and the layout reader have the most ground to cover.
declare -A SHARE=([builder]=45 [layout]=35 [picture]=30 [cmap]=20 [chapter]=20 [pdfdate]=20)
FINDINGS="$BUILD/fuzz-findings"
mkdir -p "$FINDINGS"
for target in builder layout picture cmap chapter pdfdate; do
  [ -x "$BUILD/fuzz/${target}_fuzzer" ] || continue
  seconds=$(( SHARE[$target] * TOTAL / 170 ))
  work="$BUILD/fuzz-corpus/$target"  # new inputs go here, the seeds stay as they are
  mkdir -p "$work"
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=("-dict=fuzz/$target.dict")
  echo "fuzzing $target for ${seconds}s"
  if ! "$BUILD/fuzz/${target}_fuzzer" "$work" "fuzz/corpus/$target" "${dict[@]}" \
      -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="$FINDINGS/$target-" >"$FINDINGS/$target.log" 2>&1; then
    tail -n 60 "$FINDINGS/$target.log"
    echo "fuzz target $target found a fault; its input is in $FINDINGS/" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units' "$FINDINGS/$target.log" || true
done
