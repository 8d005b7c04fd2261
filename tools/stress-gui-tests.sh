#!/usr/bin/env bash
# The GUI test programs, several rounds in a row, with every core of the
# machine kept busy beside them: a test that waits for a time instead of for
# what it needs fails here first. Not part of CI (it takes a while and loads
# the whole machine); run it after changing a GUI test or what they share.
#
#   bash tools/stress-gui-tests.sh [build folder] [rounds] [ctest options...]
#   bash tools/stress-gui-tests.sh build 5 -j2      # the defaults
#
# Needs stress-ng (apt-get install stress-ng). Prints each round's result and
# ends with status 1 when any round failed.
set -u
build="${1:-build}"
rounds="${2:-5}"
shift $(( $# > 2 ? 2 : $# ))
[ $# -gt 0 ] || set -- -j2
command -v stress-ng >/dev/null || { echo "stress-gui-tests: stress-ng is missing (apt-get install stress-ng)"; exit 2; }
[ -f "$build/CTestTestfile.cmake" ] || { echo "stress-gui-tests: no test build in $build"; exit 2; }

cores="$(nproc)"
# One CPU hog per core, at the tests' own priority, as other jobs on a busy
# CI machine run: the tests get their share of the cores, never a quiet one.
stress-ng --cpu "$cores" --cpu-method all --quiet &
hog=$!
trap 'kill "$hog" 2>/dev/null; wait "$hog" 2>/dev/null' EXIT
sleep 2 # the hogs running before the first test starts

failed=0
for round in $(seq 1 "$rounds"); do
  start=$(date +%s)
  if ctest --test-dir "$build" -L gui --output-on-failure "$@" >"$build/stress-gui-round-$round.log" 2>&1; then
    result="passed"
  else
    result="FAILED (see $build/stress-gui-round-$round.log)"
    failed=1
  fi
  summary="$(grep -E 'tests passed|tests failed' "$build/stress-gui-round-$round.log" | tail -1)"
  echo "round $round of $rounds: $result in $(( $(date +%s) - start )) s, $cores cores busy: $summary"
done
exit $failed
