#!/usr/bin/env bash
# Builds everything and runs every test: the release build, the same suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer, then the fuzz targets (scripts/fuzz.sh: their corpora replayed as
# tests, then a few minutes of fuzzing). Names each phase as it starts and ends with one line,
# "tests: N passed, N failed, N skipped", counting both suites, the corpus replays and the fuzz targets;
# exits non-zero if anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/phases.sh
bash scripts/deps.sh

# build_and_test NAME PRESET: builds the preset and runs its tests. A build that fails counts as one
# failure and the phases after it still run.
build_and_test() {
  local name=$1 preset=$2
  phase "$name build"
  if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$JOBS"; then
    phase "$name tests"
    run_ctest "$name tests" --preset "$preset" -j "$JOBS"
  else
    echo "$name build failed: its tests did not run" >&2
    count 0 1 0
  fi
}

build_and_test release release
build_and_test sanitizer asan
run_counted bash scripts/fuzz.sh
