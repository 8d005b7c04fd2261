#!/usr/bin/env bash
# Runs a benchmark program's smoke run (bench/CMakeLists.txt) and reports it
# as the test programs report theirs, into the folder GTEST_OUTPUT names
# (xml:DIR/), for tools/list-skips.sh: each benchmark a case, and one that
# stopped with an error (Google Benchmark's SkipWithError: "no display", a
# plug-in not loaded) a skipped case with the error as its reason. A program
# that skips whole (77) is one skipped case, with the last line it wrote.
# Without GTEST_OUTPUT the program just runs.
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
case "${GTEST_OUTPUT:-}" in
  xml:*/) dir="${GTEST_OUTPUT#xml:}" ;;
  *) exec "${launcher[@]}" "$@" ;;
esac
name="$(basename "$program")"
report="$dir/$name.xml"
mkdir -p "$dir"
rm -f "$report" # a report of an earlier run is not this one's
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"${launcher[@]}" "$@" --benchmark_out="$work/run.json" --benchmark_out_format=json 2>&1 | tee "$work/output"
rc=${PIPESTATUS[0]}

# A JSON string's text as XML attribute text.
xml_text() {
  sed -e 's/\\"/"/g' -e 's/\\\\/\\/g' -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g'
}

if [ "$rc" -eq 77 ]; then
  # with-xvfb.sh has written the report when it had no Xvfb.
  if [ ! -e "$report" ]; then
    reason="$(grep -v '^[[:space:]]*$' "$work/output" | tail -n 1)"
    [ -n "$reason" ] || reason="skipped whole (77) without a word"
    printf '<testsuites>\n<testcase name="(the whole program)" classname="">\n<skipped message="%s"/>\n</testcase>\n</testsuites>\n' \
      "$(printf '%s' "$reason" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g')" >"$report"
  fi
  exit 77
fi
if [ -s "$work/run.json" ]; then
  # One benchmark run a block of "key": value lines; an errored one has
  # "error_occurred": true and its "error_message".
  {
    echo '<testsuites>'
    awk -v program="$name" '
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
      }' "$work/run.json" |
      while IFS=$'\t' read -r bench failed message; do
        bench="$(printf '%s' "$bench" | xml_text)"
        if [ "$failed" = 1 ]; then
          printf '<testcase name="%s" classname="">\n<skipped message="%s"/>\n</testcase>\n' \
            "$bench" "$(printf '%s' "${message:-(no reason given)}" | xml_text)"
        else
          printf '<testcase name="%s" classname=""/>\n' "$bench"
        fi
      done
    echo '</testsuites>'
  } >"$report"
fi
exit "$rc"
