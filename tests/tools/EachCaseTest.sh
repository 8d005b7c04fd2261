#!/usr/bin/env bash
# The reports of a test program declared as the project's are (sdx_add_test,
# each-case-project/), its cases registered one by one (SDX_TEST_EACH_CASE)
# and all running at once, and then run whole: in both, every case's skip
# reaches the listing (tools/list-skips.sh). Registered one by one once more
# with one case leaving no report, the listing fails that case.
#
#   EachCaseTest.sh SOURCE_DIR
set -u
source_dir="${1:?usage: EachCaseTest.sh SOURCE_DIR}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build="$work/build"
failures=0
fail() {
  echo "FAIL $1"
  failures=$((failures + 1))
}

options=(-G Ninja "-DSDX_SOURCE_DIR=$source_dir")
if ! cmake -S "$source_dir/tests/tools/each-case-project" -B "$build" "${options[@]}" -DSDX_TEST_EACH_CASE=ON \
  >"$work/configure.log" 2>&1 || ! cmake --build "$build" >"$work/build.log" 2>&1; then
  cat "$work/configure.log" "$work/build.log" 2>/dev/null
  echo "FAIL the small project did not build"
  exit 1
fi

want=(
  "=== skipped in $build: 3"
  "  skip at_once_test AtOnce.First: first to skip"
  "  skip at_once_test AtOnce.Second: second to skip"
  "  skip at_once_test Odd/AtOnceRates.Skips/0: no converter for 22050 Hz"
)
for mode in each-case silent-case whole; do
  run_env=()
  want_status=0
  want_more=()
  if [ "$mode" = whole ]; then
    cmake "$build" -DSDX_TEST_EACH_CASE=OFF >"$work/configure.log" 2>&1 || fail "$mode: configure"
  elif [ "$mode" = each-case ]; then
    # The cases meet: all four run at once.
    mkdir -p "$work/meeting"
    run_env=("SDX_MEETING_DIR=$work/meeting")
  else
    # One case ends its process with success before writing its report: the
    # other cases' reports must not hide that it left none.
    run_env=("SDX_LEAVE_NO_REPORT=1")
    want_status=1
    want_more=("  FAIL at_once_test AtOnce.Runs: no report in $build/test-results")
  fi
  run="$(cd "$build" && env "${run_env[@]}" ctest -j4 --output-on-failure 2>&1)"
  status=$?
  echo "--- $mode: ctest (exit $status):"
  echo "$run"
  [ "$status" = 0 ] || fail "$mode: ctest exit status $status"
  listing="$(bash "$source_dir/tools/list-skips.sh" "$build" 2>&1)"
  status=$?
  echo "--- $mode: listing (exit $status):"
  echo "$listing"
  [ "$status" = "$want_status" ] || fail "$mode: the listing's exit status $status, want $want_status"
  for line in "${want[@]}" "${want_more[@]}"; do
    grep -qxF -- "$line" <<<"$listing" || fail "$mode: no line \"$line\""
  done
  [ -z "$(find "$build/test-results" -name '*.xml' 2>/dev/null)" ] || fail "$mode: reports left in test-results"
done
if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "every case as expected"
