#!/usr/bin/env python3
"""scripts/phases.sh, which scripts/test.sh and scripts/fuzz.sh share: the closing line counts what ran
and never says all passed where something failed, and the exit status agrees with it. ctest is a stand-in
that writes the JUnit report of the given test outcomes."""

import os
import subprocess
import tempfile
import unittest

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

PRELUDE = r"""
set -euo pipefail
cd "$REPOSITORY"
unset VERDANTO_TALLY
# fake_ctest STATUS OUTCOME...: a ctest whose tests end as given (run, fail, notrun) and that exits STATUS.
fake_ctest() {
  local status=$1
  shift
  cat >"$WORK/ctest" <<CTEST
#!/usr/bin/env bash
while [ \$# -gt 0 ] && [ "\$1" != --output-junit ]; do shift; done
{
  echo '<testsuite>'
  for outcome in $*; do echo "<testcase name=\"t\" status=\"\$outcome\"/>"; done
  echo '</testsuite>'
} >"\$2"
exit $status
CTEST
  chmod +x "$WORK/ctest"
}
export PATH="$WORK:$PATH"
source scripts/phases.sh
"""

# Name, the script after the prelude, the closing line, the exit status (0 or not).
CASES = [
    ("all pass", 'fake_ctest 0 run run notrun; phase "release tests"; run_ctest "release tests"',
     "tests: 2 passed, 0 failed, 1 skipped", True),
    ("a test fails", 'fake_ctest 8 run fail run; run_ctest "release tests"',
     "tests: 2 passed, 1 failed, 0 skipped", False),
    ("phases add up", 'fake_ctest 0 run run; run_ctest a; fake_ctest 8 fail run; run_ctest b; '
     'fake_ctest 0 run; run_ctest c',
     "tests: 4 passed, 1 failed, 0 skipped", False),
    ("ctest fails with no report", 'printf "#!/bin/sh\\nexit 1\\n" >"$WORK/ctest"; chmod +x "$WORK/ctest"; '
     'run_ctest "release tests"',
     "tests: 0 passed, 1 failed, 0 skipped", False),
    ("ctest fails with every test passed", 'fake_ctest 1 run; run_ctest x',
     "tests: 1 passed, 1 failed, 0 skipped", False),
    ("the script stops on an error", 'fake_ctest 0 run run; run_ctest x; false; run_ctest y',
     "tests: 2 passed, 1 failed, 0 skipped", False),
    ("a build fails", 'count 0 1 0; fake_ctest 0 run; run_ctest x',
     "tests: 1 passed, 1 failed, 0 skipped", False),
    ("a nested script counts into the tally", 'fake_ctest 0 run; run_ctest x; '
     'run_counted bash -c "set -e; source scripts/phases.sh; run_ctest y"',
     "tests: 2 passed, 0 failed, 0 skipped", True),
    ("a nested script stops before counting", 'fake_ctest 0 run; run_ctest x; '
     'run_counted bash -c "source scripts/phases.sh; exit 3"',
     "tests: 1 passed, 1 failed, 0 skipped", False),
    ("a nested script fails what it counted", 'fake_ctest 0 run; run_ctest x; fake_ctest 8 fail; '
     'run_counted bash -c "source scripts/phases.sh; run_ctest y; exit 1"',
     "tests: 1 passed, 1 failed, 0 skipped", False),
]


class Phases(unittest.TestCase):
    def test_closing_line(self):
        for name, script, closing, passes in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                result = subprocess.run(["bash", "-c", PRELUDE + script], capture_output=True, text=True,
                                        env=dict(os.environ, WORK=work, REPOSITORY=REPOSITORY))
                lines = result.stdout.splitlines()
                self.assertEqual(lines[-1] if lines else "", closing, result.stdout + result.stderr)
                self.assertEqual(result.returncode == 0, passes, result.stdout + result.stderr)

    def test_phase_lines(self):
        with tempfile.TemporaryDirectory() as work:
            script = 'fake_ctest 0 run notrun; phase "release tests"; run_ctest "release tests"; ' \
                     'fake_ctest 8 run fail fail; run_ctest "sanitizer tests"'
            out = subprocess.run(["bash", "-c", PRELUDE + script], capture_output=True, text=True,
                                 env=dict(os.environ, WORK=work, REPOSITORY=REPOSITORY)).stdout
        self.assertEqual(out.splitlines(), ["== release tests", "release tests: all 1 passed (1 skipped)",
                                            "sanitizer tests: 2 of 3 FAILED",
                                            "tests: 2 passed, 2 failed, 1 skipped"])


if __name__ == "__main__":
    unittest.main()
