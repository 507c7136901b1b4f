#!/usr/bin/env bash
# Builds everything and runs every test: the release build, the same suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer, then the fuzz targets (scripts/fuzz.sh: their corpora replayed as
# tests, then a few minutes of fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
ctest --preset release -j "$(nproc)"

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan -j "$(nproc)"

bash scripts/fuzz.sh
