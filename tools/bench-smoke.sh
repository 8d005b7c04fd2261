#!/usr/bin/env bash
# Runs a benchmark program's smoke run (bench/CMakeLists.txt) and reports it
# as the test programs report theirs, into the folder GTEST_OUTPUT names
# (xml:DIR/), for tools/list-skips.sh: each benchmark a case.
#
# A benchmark stopped with an error (Google Benchmark's SkipWithError) failed
# its own check: a wrong output, a plug-in not loaded, an effect not read.
# It is a failed case, and the run fails (exit 1). Only an error that names a
# display the run has none to give (no --display and no DISPLAY) is a
# skipped case, its error the reason; the listing judges that reason as any
# other skip's. A program that skips whole (77) is one skipped case, with the
# last line it wrote. Without GTEST_OUTPUT no report is written; an error
# still fails the run.
#
#   tools/bench-smoke.sh [--display] PROGRAM [ARGS...]
#
# --display runs it inside an Xvfb of its own (tools/with-xvfb.sh, which
# reports a skip of its own when there is no Xvfb).
set -u
tools="$(cd "$(dirname "$0")" && pwd)"
launcher=()
if [ "${1:-}" = "--display" ]; then
  launcher=("$tools/with-xvfb.sh")
  shift
fi
program="${1:?usage: bench-smoke.sh [--display] PROGRAM [ARGS...]}"
name="$(basename "$program")"
report=""
case "${GTEST_OUTPUT:-}" in
  xml:*/)
    dir="${GTEST_OUTPUT#xml:}"
    report="$dir/$name.xml"
    mkdir -p "$dir"
    rm -f "$report" # a report of an earlier run is not this one's
    ;;
esac
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"${launcher[@]}" "$@" --benchmark_out="$work/run.json" --benchmark_out_format=json 2>&1 | tee "$work/output"
rc=${PIPESTATUS[0]}

# Text as XML attribute text.
xml_attr() {
  sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g'
}
# A JSON string's text as it reads.
json_text() {
  sed -e 's/\\"/"/g' -e 's/\\\\/\\/g'
}
# A JSON string's text as XML attribute text.
xml_text() {
  json_text | xml_attr
}

if [ "$rc" -eq 77 ]; then
  # with-xvfb.sh has written the report when it had no Xvfb.
  if [ -n "$report" ] && [ ! -e "$report" ]; then
    reason="$(grep -v '^[[:space:]]*$' "$work/output" | tail -n 1)"
    [ -n "$reason" ] || reason="skipped whole (77) without a word"
    printf '<testsuites>\n<testcase name="(the whole program)" classname="">\n<skipped message="%s"/>\n</testcase>\n</testsuites>\n' \
      "$(printf '%s' "$reason" | xml_attr)" >"$report"
  fi
  exit 77
fi
[ -s "$work/run.json" ] || exit "$rc"

# An error that names a display, when this run has none to give.
display_wanted() {
  [ ${#launcher[@]} -eq 0 ] && [ -z "${DISPLAY:-}" ] && printf '%s\n' "$1" | grep -qiw 'display'
}

# One benchmark run a block of "key": value lines; an errored one has
# "error_occurred": true and its "error_message". One line a benchmark:
# "name<TAB>errored<TAB>message".
awk '
  function text(line) {
    sub(/^[^:]*: "/, "", line); sub(/",?[[:space:]]*$/, "", line)
    return line
  }
  /^[[:space:]]*"name": "/ { bench = text($0); failed = 0; message = "" }
  /^[[:space:]]*"error_occurred": true/ { failed = 1 }
  /^[[:space:]]*"error_message": "/ { message = text($0) }
  /^[[:space:]]*}/ && bench != "" {
    printf "%s\t%d\t%s\n", bench, failed, message
    bench = ""
  }' "$work/run.json" >"$work/runs"

failures=()
{
  echo '<testsuites>'
  while IFS=$'\t' read -r bench errored message; do
    case_name="$(printf '%s' "$bench" | xml_text)"
    message="${message:-(no reason given)}"
    if [ "$errored" != 1 ]; then
      printf '<testcase name="%s" classname=""/>\n' "$case_name"
    elif display_wanted "$message"; then
      printf '<testcase name="%s" classname="">\n<skipped message="%s"/>\n</testcase>\n' \
        "$case_name" "$(printf '%s' "$message" | xml_text)"
    else
      printf '<testcase name="%s" classname="">\n<failure message="%s" type=""/>\n</testcase>\n' \
        "$case_name" "$(printf '%s' "$message" | xml_text)"
      failures+=("$(printf '%s: %s' "$bench" "$message" | json_text)")
    fi
  done <"$work/runs"
  echo '</testsuites>'
} >"$work/report.xml"
[ -z "$report" ] || cp "$work/report.xml" "$report"

if [ ${#failures[@]} -gt 0 ]; then
  echo "bench-smoke: ${#failures[@]} benchmark(s) of $name stopped with an error:"
  printf '  FAIL %s\n' "${failures[@]}"
  [ "$rc" -ne 0 ] || rc=1
fi
exit "$rc"
