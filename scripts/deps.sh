#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need (run as root).
set -euo pipefail
PACKAGES=(g++ cmake make pkgconf libgtest-dev libgmock-dev libbenchmark-dev libjpeg62-turbo-dev
          libjemalloc-dev libxxhash-dev libacl1-dev libattr1-dev qt6-base-dev qt6-base-dev-tools libgl-dev qpdf libqpdf-dev poppler-utils
          fonts-dejavu-core imagemagick qt6-translations-l10n
          clang libclang-rt-14-dev llvm ghostscript mupdf-tools)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
