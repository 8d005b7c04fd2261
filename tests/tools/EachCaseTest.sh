#!/usr/bin/env bash
# The reports of a test program declared as the project's are (sdx_add_test,
# each-case-project/), its cases registered one by one (SDX_TEST_EACH_CASE)
# and all running at once, and then run whole: in both, every case's skip
# reaches the listing (tools/list-skips.sh).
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
for mode in each-case whole; do
  meeting=()
  if [ "$mode" = whole ]; then
    cmake "$build" -DSDX_TEST_EACH_CASE=OFF >"$work/configure.log" 2>&1 || fail "$mode: configure"
  else
    # The cases meet: all four run at once.
    mkdir -p "$work/meeting"
    meeting=("SDX_MEETING_DIR=$work/meeting")
  fi
  run="$(cd "$build" && env "${meeting[@]}" ctest -j4 --output-on-failure 2>&1)"
  status=$?
  echo "--- $mode: ctest (exit $status):"
  echo "$run"
  [ "$status" = 0 ] || fail "$mode: ctest exit status $status"
  listing="$(bash "$source_dir/tools/list-skips.sh" "$build" 2>&1)"
  status=$?
  echo "--- $mode: listing (exit $status):"
  echo "$listing"
  [ "$status" = 0 ] || fail "$mode: the listing's exit status $status, want 0"
  for line in "${want[@]}"; do
    grep -qxF -- "$line" <<<"$listing" || fail "$mode: no line \"$line\""
  done
  [ -z "$(find "$build/test-results" -name '*.xml' 2>/dev/null)" ] || fail "$mode: reports left in test-results"
done
if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "every case as expected"
