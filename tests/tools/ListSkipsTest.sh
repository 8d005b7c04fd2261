#!/usr/bin/env bash
# tools/list-skips.sh over prepared ctest runs (list-skips/<case>/: ctest's
# log, the reports the run left, and "expect": the exit status on its first
# line, then lines the listing must print). In the log and the expected lines
# @BUILD@ stands for the build folder and @SOURCE@ for the source folder.
#
#   ListSkipsTest.sh SOURCE_DIR
set -u
source_dir="${1:?usage: ListSkipsTest.sh SOURCE_DIR}"
cases="$source_dir/tests/tools/list-skips"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $1"
  failures=$((failures + 1))
}
for dir in "$cases"/*/; do
  name="$(basename "$dir")"
  build="$work/$name"
  mkdir -p "$build/Testing/Temporary"
  cp -r "$dir/test-results" "$build/"
  if [ -f "$dir/LastTest.log" ]; then
    sed -e "s|@BUILD@|$build|g" -e "s|@SOURCE@|$source_dir|g" "$dir/LastTest.log" >"$build/Testing/Temporary/LastTest.log"
  fi
  output="$(bash "$source_dir/tools/list-skips.sh" "$build" 2>&1)"
  status=$?
  want_status="$(head -n 1 "$dir/expect")"
  [ "$status" = "$want_status" ] || fail "$name: exit status $status, want $want_status"
  while IFS= read -r line; do
    line="${line//@BUILD@/$build}"
    grep -qxF -- "$line" <<<"$output" || fail "$name: no line \"$line\""
  done < <(tail -n +2 "$dir/expect")
  # The reports read are gone, so that the next run is listed alone.
  if [ -f "$dir/LastTest.log" ] && [ -n "$(find "$build/test-results" -name '*.xml')" ]; then
    fail "$name: reports left in test-results"
  fi
  echo "--- $name (exit $status):"
  echo "$output"
done
if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "every case as expected"
