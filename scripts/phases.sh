# Sourced by scripts/test.sh and scripts/fuzz.sh: names each phase as it starts, counts the tests that
# run and ends with the line CI reads, "tests: N passed, N failed, N skipped". The counts go to the file
# VERDANTO_TALLY names, one "passed failed skipped" line a phase, so that test.sh adds up what fuzz.sh
# ran too: the script that starts first owns the file and prints the closing line.
# VERDANTO_JOBS: how many compilers and tests at a time (default: one a processor).

JOBS=${VERDANTO_JOBS:-$(nproc)}

phase() {
  echo "== $1"
}

# count PASSED FAILED SKIPPED
count() {
  echo "$1 $2 $3" >>"$VERDANTO_TALLY"
}

# The sums of the tally so far: "passed failed skipped".
tally_sums() {
  awk '{ p += $1; f += $2; s += $3 } END { print p + 0, f + 0, s + 0 }' "$VERDANTO_TALLY"
}

# run_ctest NAME CTEST-ARGUMENTS...: runs ctest, counts its tests from its JUnit report and says how
# many passed. A ctest that fails with no failed test (none found, a crash) counts as one failure.
run_ctest() {
  local name=$1 report status=0 passed failed skipped
  shift
  report=$(mktemp)
  ctest "$@" --output-junit "$report" || status=$?
  read -r passed failed skipped < <(python3 - "$report" <<'EOF'
import sys
import xml.etree.ElementTree as ET

counts = {"run": 0, "fail": 0}
skipped = 0
try:
    for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
        status = case.get("status")
        if status in counts:
            counts[status] += 1
        else:
            skipped += 1
except (OSError, ET.ParseError):
    pass
print(counts["run"], counts["fail"], skipped)
EOF
  )
  rm -f "$report"
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    echo "$name: ctest failed (exit status $status)" >&2
    failed=1
  fi
  count "$passed" "$failed" "$skipped"
  local ran=$((passed + failed)) skips=""
  if [ "$skipped" -gt 0 ]; then skips=" ($skipped skipped)"; fi
  if [ "$failed" -eq 0 ]; then
    echo "$name: all $ran passed$skips"
  else
    echo "$name: $failed of $ran FAILED$skips"
  fi
}

# run_counted COMMAND...: runs a command that counts its own tests; one that fails without counting a
# failure counts as one.
run_counted() {
  local failed_before status=0
  failed_before=$(tally_sums | cut -d' ' -f2)
  "$@" || status=$?
  if [ "$status" -ne 0 ] && [ "$(tally_sums | cut -d' ' -f2)" -eq "$failed_before" ]; then
    count 0 1 0
  fi
}

# The closing line, on leaving the script that owns the tally. Leaving on an error that no test counted
# (a build, a package, the script itself) counts as one failure, so that the line never says all passed
# where the run did not.
close_tally() {
  local status=$? passed failed skipped
  read -r passed failed skipped < <(tally_sums)
  rm -f "$VERDANTO_TALLY"
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1
  fi
  echo "tests: $passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ] || exit 1
  exit "$status"
}

if [ -z "${VERDANTO_TALLY:-}" ]; then
  VERDANTO_TALLY=$(mktemp)
  export VERDANTO_TALLY
  trap close_tally EXIT
fi
