#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, ASan and UBSan in build/fuzz, replays their seed and
# regression corpora as tests, then fuzzes each target for a bounded time. A finding fails the run:
# mend it and keep its input in fuzz/corpus/<target>/ as a regression input.
# FUZZ_SECONDS is the fuzzing time in all (default 170).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build/fuzz
# Debug (assertions on) at -O1: the targets run about twice as fast as at -O0, for about half a minute
# more of building.
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DVERDANTO_FUZZ=ON -DVERDANTO_SANITIZE=ON -DVERDANTO_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target fuzzers

export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
export LSAN_OPTIONS="suppressions='$PWD/scripts/lsan.supp'"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$BUILD/fuzz" --output-on-failure -j "$(nproc)"

# While fuzzing, AddressSanitizer records shorter allocation stacks and keeps less freed memory aside:
# recording every stack and mapping fresh pages for the quarantine cost more than the targets' own work.
export ASAN_OPTIONS="malloc_context_size=5:quarantine_size_mb=32"

TOTAL=${FUZZ_SECONDS:-170}
# Shares of the time, out of 170: the builder and the layout reader have the most ground to cover.
declare -A SHARE=([builder]=30 [layout]=35 [picture]=30 [picture_file]=15 [cmap]=20 [chapter]=20 [pdfdate]=20)
# Flags of single targets. The builder runs a few thousand inputs, too few for most features to be seen
# the 255 times after which the entropic schedule stops tracking them as rare; tracking them all cost
# more than the inputs did. Features seen 16 times are common enough.
declare -A FLAGS=([builder]="-entropic_feature_frequency_threshold=16")
FINDINGS="$BUILD/findings"
mkdir -p "$FINDINGS"

# Fuzzes one target; its log and any finding go to $FINDINGS.
fuzz_one() {
  local target=$1 seconds=$(( SHARE[$1] * TOTAL / 170 )) work="$BUILD/corpus/$1"
  mkdir -p "$work"  # new inputs go here, the seeds stay as they are
  local dict=() flags=()
  [ -f "fuzz/$target.dict" ] && dict=("-dict=fuzz/$target.dict")
  read -ra flags <<<"${FLAGS[$target]:-}"
  echo "fuzzing $target for ${seconds}s"
  "$BUILD/fuzz/${target}_fuzzer" "$work" "fuzz/corpus/$target" "${dict[@]}" "${flags[@]}" \
    -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$FINDINGS/$target-" >"$FINDINGS/$target.log" 2>&1
  echo $? >"$FINDINGS/$target.status"
}

# As many targets at a time as there are processors.
targets=()
for target in builder layout picture picture_file cmap chapter pdfdate; do
  [ -x "$BUILD/fuzz/${target}_fuzzer" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do sleep 1; done
  rm -f "$FINDINGS/$target.status"
  fuzz_one "$target" &
  targets+=("$target")
done
wait
failed=0
for target in "${targets[@]}"; do
  grep -E '^stat::number_of_executed_units' "$FINDINGS/$target.log" | sed "s/^/$target: /" || true
  if [ "$(cat "$FINDINGS/$target.status" 2>/dev/null)" != 0 ]; then
    tail -n 60 "$FINDINGS/$target.log"
    echo "fuzz target $target found a fault; its input is in $FINDINGS/" >&2
    failed=1
  fi
done
exit $failed
