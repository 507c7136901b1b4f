#!/usr/bin/env bash
# Builds the program and starts it in the folder that holds the sample data (data/, doc.html).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
if ! cmake --build --preset release -j "$(nproc)" --target verdanto; then
  echo "The program could not be built; the errors are above." >&2
  exit 1
fi
exec build/release/app/verdanto
