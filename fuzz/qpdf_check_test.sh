#!/usr/bin/env bash
# qpdf_check must judge a file as "qpdf --check" does: the same exit code for a sound PDF file and for
# copies of it broken in the ways the check looks at (structure, objects, stream data, page contents).
# Usage: qpdf_check_test.sh QPDF_CHECK SOUND.pdf
set -euo pipefail
checker=$1 sound=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$sound" "$work/sound.pdf"
head -c "$(($(stat -c %s "$sound") / 2))" "$sound" >"$work/truncated.pdf"
sed 's/endobj/endobx/' "$sound" >"$work/no-endobj.pdf"
sed 's|/F0 10 Tf|/F0 (0 Tf|' "$sound" >"$work/open-string-in-contents.pdf"
sed 's|/Length 10|/Length 19|' "$sound" >"$work/wrong-stream-length.pdf"
sed 's|/Filter \[\]|/Filter/LZ|' "$sound" >"$work/unknown-filter.pdf"
sed 's|/Kids \[4 0 R 7 0 R \]|/Kids [4 0 R 9 0 R ]|' "$sound" >"$work/missing-page.pdf"

failed=0
for file in "$work"/*.pdf; do
  want=0
  qpdf --check "$file" >/dev/null 2>&1 || want=$?
  got=$(printf '%s\n' "$file" | "$checker" 2>/dev/null | head -n 1 | cut -d ' ' -f 1)
  echo "$(basename "$file"): qpdf --check $want, qpdf_check $got"
  [ "$got" = "$want" ] || failed=1
  # qpdf accepts the sound file and refuses every broken one, else the case tests nothing.
  [ "$(basename "$file")" = sound.pdf ] && [ "$want" != 0 ] && failed=1
  [ "$(basename "$file")" != sound.pdf ] && [ "$want" = 0 ] && failed=1
done
exit $failed
