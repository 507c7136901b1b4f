#!/usr/bin/env python3
"""scripts/make-sample-data.py run into a fresh folder that already holds a teacher's files: it writes
the shipped sample data byte for byte, replaces a file of the same name, and leaves every other file."""

import os
import subprocess
import sys
import tempfile
import unittest

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(REPOSITORY, "scripts", "make-sample-data.py")

# Files there before the script runs: path, bytes, whether the script replaces them.
BEFORE = [
    ("data/priklady/Rovnice/r9A.jpg", b"teacher's exercise in a shipped chapter", False),
    ("data/priklady/Vlastn\u00ed/x1B.jpg", b"teacher's own chapter", False),
    ("data/poznamky.txt", b"notes beside the catalogue", False),
    ("app/other.bmp", b"beside the logo", False),
    ("data/priklady/Rovnice/r1A.jpg", b"an older r1A", True),
    ("data/A.bmp", b"an older header", True),
]


def files_below(root):
    found = set()
    for folder, _, names in os.walk(root):
        found.update(os.path.relpath(os.path.join(folder, name), root) for name in names)
    return found


class SampleData(unittest.TestCase):
    def test_replaces_only_the_files_it_writes(self):
        shipped = {os.path.join("data", p) for p in files_below(os.path.join(REPOSITORY, "data"))}
        shipped.add(os.path.join("app", "logo.bmp"))
        with tempfile.TemporaryDirectory() as root:
            for path, data, _ in BEFORE:
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "wb") as f:
                    f.write(data)
            subprocess.run([sys.executable, SCRIPT, root], check=True)

            for path, data, replaced in BEFORE:
                with self.subTest(path=path), open(os.path.join(root, path), "rb") as f:
                    self.assertEqual(f.read() == data, not replaced)
            kept = {os.path.normpath(path) for path, _, replaced in BEFORE if not replaced}
            self.assertEqual(files_below(root) - kept, shipped)
            for path in sorted(shipped):
                with self.subTest(path=path), open(os.path.join(root, path), "rb") as made, \
                        open(os.path.join(REPOSITORY, path), "rb") as committed:
                    self.assertTrue(made.read() == committed.read(), "differs from the committed file")


if __name__ == "__main__":
    unittest.main()
