#!/usr/bin/env bash
# tools/bench-smoke.sh and then tools/list-skips.sh, as CI runs them, over
# the smoke runs of a small benchmark program (BenchSmokeProbe.cpp): a
# benchmark that stops with an error is a failed case and fails the run,
# unless it wants a display the run has none to give; then it is a skip the
# listing judges.
#
#   BenchSmokeTest.sh SOURCE_DIR PROBE
set -u
source_dir="${1:?usage: BenchSmokeTest.sh SOURCE_DIR PROBE}"
probe="$(realpath "${2:?usage: BenchSmokeTest.sh SOURCE_DIR PROBE}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $1"
  failures=$((failures + 1))
}

# Each case, "@"-separated: name, benchmarks (a filter), how it runs, the
# smoke run's exit status, the listing's exit status (- where no report is
# written), and then lines the report must hold. How it runs: "plain" without
# a display, "given" with DISPLAY set, "xvfb" under --display, "unreported"
# without GTEST_OUTPUT.
cases="$(cat <<'END'
runs@^BM_Runs$@plain@0@0@<testcase name="BM_Runs" classname=""/>
wrong output@^BM_(Runs|WrongOutput)$@plain@1@0@<testcase name="BM_Runs" classname=""/>@<failure message="fused &quot;Noise Echo&quot; differs from the effect's own output &amp; &lt;its meter&gt;" type=""/>
wrong output, no report@^BM_WrongOutput$@unreported@1@-
no display, none to give@^BM_NoDisplay$@plain@0@1@<skipped message="no display"/>
no display, one given@^BM_NoDisplay$@given@1@0@<failure message="no display" type=""/>
no display, under Xvfb@^BM_NoDisplay$@xvfb@1@0@<failure message="no display" type=""/>
END
)"
while IFS='@' read -r name filter how want_smoke want_listing lines; do
  [ -n "$name" ] || continue
  build="$work/${name//[^a-z]/_}"
  mkdir -p "$build/Testing/Temporary"
  launcher=()
  env=(env -u DISPLAY "GTEST_OUTPUT=xml:$build/test-results/")
  case "$how" in
    given) env+=(DISPLAY=:1) ;;
    xvfb) launcher=(--display) ;;
    unreported) env=(env -u DISPLAY -u GTEST_OUTPUT) ;;
  esac
  smoke="$(cd "$build" && "${env[@]}" bash "$source_dir/tools/bench-smoke.sh" "${launcher[@]}" "$probe" \
    --benchmark_min_time=0.000001 --benchmark_repetitions=1 "--benchmark_filter=$filter" 2>&1)"
  status=$?
  echo "--- $name: smoke run (exit $status):"
  echo "$smoke"
  [ "$status" = "$want_smoke" ] || fail "$name: the smoke run's exit status $status, want $want_smoke"
  report="$build/test-results/$(basename "$probe").xml"
  if [ "$want_listing" = - ]; then
    [ ! -e "$report" ] || fail "$name: a report without GTEST_OUTPUT"
    compgen -G "$build/*.xml" >/dev/null && fail "$name: a report in the working folder"
    continue
  fi
  if [ ! -f "$report" ]; then
    fail "$name: no report"
    continue
  fi
  IFS=@ read -r -a want_lines <<<"$lines"
  for line in "${want_lines[@]}"; do
    grep -qxF -- "$line" "$report" || fail "$name: the report has no line $line"
  done
  # The ctest log of a run of this smoke test, for the listing.
  printf 'Command: "%s" %s"%s/%s" "--benchmark_min_time=0.000001"\n' "$source_dir/tools/bench-smoke.sh" \
    "$([ "$how" = xvfb ] && echo '"--display" ')" "$build/bench" "$(basename "$probe")" >"$build/Testing/Temporary/LastTest.log"
  listing="$(bash "$source_dir/tools/list-skips.sh" "$build" 2>&1)"
  status=$?
  echo "--- $name: listing (exit $status):"
  echo "$listing"
  [ "$status" = "$want_listing" ] || fail "$name: the listing's exit status $status, want $want_listing"
  grep -q "BM_WrongOutput" <<<"$listing" && fail "$name: the listing takes the wrong output for a skip"
done <<<"$cases"
if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "every case as expected"
