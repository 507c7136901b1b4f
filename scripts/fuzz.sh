#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, ASan and UBSan in build/fuzz, replays their seed and
# regression corpora as tests, then fuzzes each target for a bounded time. A finding fails the run:
# mend it and keep its input in fuzz/corpus/<target>/ as a regression input.
# FUZZ_SECONDS is the fuzzing time in all (default 170). Names each phase as it starts, each target's
# result as it ends, and ends with "tests: N passed, N failed, N skipped" (scripts/phases.sh), counting
# the corpus replays and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/phases.sh
BUILD=build/fuzz
# Debug (assertions on) at -O1: the targets run about twice as fast as at -O0, for about half a minute
# more of building.
phase "fuzz build"
if ! { CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DVERDANTO_FUZZ=ON -DVERDANTO_SANITIZE=ON -DVERDANTO_TESTS=OFF >/dev/null &&
  cmake --build "$BUILD" -j "$JOBS" --target fuzzers; }; then
  echo "fuzz build failed: the corpora and the fuzzing did not run" >&2
  count 0 1 0
  exit 1
fi

export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
export LSAN_OPTIONS="suppressions='$PWD/scripts/lsan.supp'"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
phase "fuzz corpora"
run_ctest "fuzz corpora" --test-dir "$BUILD/fuzz" --output-on-failure -j "$JOBS"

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

# Fuzzes one target for SECONDS; its log, its exit status and any finding go to $FINDINGS.
fuzz_one() {
  local target=$1 seconds=$2 work="$BUILD/corpus/$1" status=0
  mkdir -p "$work"  # new inputs go here, the seeds stay as they are
  local dict=() flags=()
  [ -f "fuzz/$target.dict" ] && dict=("-dict=fuzz/$target.dict")
  read -ra flags <<<"${FLAGS[$target]:-}"
  "$BUILD/fuzz/${target}_fuzzer" "$work" "fuzz/corpus/$target" "${dict[@]}" "${flags[@]}" \
    -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$FINDINGS/$target-" >"$FINDINGS/$target.log" 2>&1 || status=$?
  echo "$status" >"$FINDINGS/$target.status"
}

# The inputs a target has run so far, from the last "#N" line of its log.
runs_so_far() {
  { grep -o '^#[0-9]*' "$FINDINGS/$1.log" 2>/dev/null || true; } | tail -n 1 | tr -d '#'
}

# Says how an ended target did and counts it.
finish() {
  local target=$1 status runs
  status=$(cat "$FINDINGS/$target.status" 2>/dev/null || echo "unknown")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$FINDINGS/$target.log" 2>/dev/null || true)
  if [ "$status" = 0 ]; then
    echo "fuzzing $target: done, ${runs:-?} inputs, no finding"
    count 1 0 0
  else
    tail -n 60 "$FINDINGS/$target.log" || true
    echo "fuzz target $target found a fault (exit status $status); its input is in $FINDINGS/" >&2
    count 0 1 0
  fi
}

phase "fuzzing"
targets=()
for target in builder layout picture picture_file cmap chapter pdfdate; do
  if [ -x "$BUILD/fuzz/${target}_fuzzer" ]; then targets+=("$target"); fi
done
# As many targets at a time as there are processors. While they run, a line every 10 s says how far
# each has got; each target's result is said as it ends.
declare -A RUNNING=()
next=0
started=$SECONDS
next_report=10
while [ "$next" -lt ${#targets[@]} ] || [ ${#RUNNING[@]} -gt 0 ]; do
  while [ "$next" -lt ${#targets[@]} ] && [ ${#RUNNING[@]} -lt "$JOBS" ]; do
    target=${targets[$next]}
    next=$((next + 1))
    seconds=$((SHARE[$target] * TOTAL / 170))
    if [ "$seconds" -eq 0 ]; then seconds=1; fi # libFuzzer takes 0 for no limit
    rm -f "$FINDINGS/$target.status"
    echo "fuzzing $target for ${seconds}s"
    fuzz_one "$target" "$seconds" &
    RUNNING[$target]=$!
  done
  sleep 1
  progress=""
  for target in "${targets[@]}"; do
    if [ -z "${RUNNING[$target]:-}" ]; then continue; fi
    if [ -f "$FINDINGS/$target.status" ] || ! kill -0 "${RUNNING[$target]}" 2>/dev/null; then
      wait "${RUNNING[$target]}" || true
      unset "RUNNING[$target]"
      finish "$target"
    else
      progress+="${progress:+, }$target $(runs_so_far "$target")"
    fi
  done
  if [ -n "$progress" ] && [ $((SECONDS - started)) -ge "$next_report" ]; then
    echo "fuzzing, $((SECONDS - started)) s in, inputs run so far: $progress"
    next_report=$((next_report + 10))
  fi
done
