#!/usr/bin/env bash
# Makes the benchmark's pictures: DATADIR/1.jpg .. DATADIR/N.jpg (1096 wide, 200-450 high, photo-like
# content, JPEG quality 85, about 60-170 KB each) and DATADIR/A.bmp (24-bit, 1096 x 100).
# The same DATADIR and N always give the same files.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 DATADIR N" >&2
  exit 2
fi
DATADIR=$1
N=$2

PY=/usr/bin/python3
if ! "$PY" -c 'import PIL, numpy' 2>/dev/null; then
  apt-get install -y python3-pil python3-numpy >/dev/null
fi

mkdir -p "$DATADIR"
"$PY" - "$DATADIR" "$N" <<'PYEOF'
import multiprocessing
import os
import sys

import numpy as np
from PIL import Image

out, count = sys.argv[1], int(sys.argv[2])
WIDTH = 1096


def upscale(image, factor):
    """Bicubic enlargement in steps of at most 8, which is much faster than one large step."""
    while factor > 8:
        image = image.resize((image.width * 8, image.height * 8), Image.BICUBIC)
        factor /= 8
    return image.resize((round(image.width * factor), round(image.height * factor)), Image.BICUBIC)


def clouds(rng, height, width):
    """Smooth shapes at several scales with fine grain on top, like an out-of-focus photograph."""
    img = np.zeros((height, width, 3), np.float32)
    amp = 1.0
    for cell in (160, 64, 24, 8):
        small = rng.random((height // cell + 2, width // cell + 2, 3), dtype=np.float32)
        layer = upscale(Image.fromarray((small * 255).astype(np.uint8)), cell)
        img += amp * np.asarray(layer, np.float32)[:height, :width] / 255
        amp *= 0.45
    img = img / img.max() * 235 + 10
    img += rng.normal(0, 7, (height, width, 1)).astype(np.float32)  # grain
    return np.clip(img, 0, 255).astype(np.uint8)


def exercise(k):
    path = os.path.join(out, f"{k}.jpg")
    if not os.path.exists(path):
        rng = np.random.default_rng(k)
        height = int(rng.integers(200, 451))
        Image.fromarray(clouds(rng, height, WIDTH)).save(path, quality=85)


if __name__ == "__main__":
    head = os.path.join(out, "A.bmp")
    if not os.path.exists(head):
        Image.fromarray(clouds(np.random.default_rng(0), 100, WIDTH)).save(head)
    with multiprocessing.Pool() as pool:
        pool.map(exercise, range(1, count + 1), chunksize=16)
PYEOF
