#!/usr/bin/env bash
# Lists every test case the last ctest run in a build folder skipped, with its
# reason, and fails when a reason is a want that tools/install-deps.sh
# provides for (such a case would otherwise pass unseen on a machine that
# lacks it), or when a program of the build that the run started left no
# report (a program that skips whole without saying why, or never reports,
# would pass unseen too).
#
#   tools/list-skips.sh BUILD_DIR
#
# The test programs write GoogleTest's XML report into BUILD_DIR/test-results
# (GTEST_OUTPUT, cmake/SdxTesting.cmake; with SDX_TEST_EACH_CASE each case
# writes its own, in a folder named after the program); tools/with-xvfb.sh
# writes one for a program it skips whole, and tools/bench-smoke.sh one for
# each benchmark program's smoke run. The programs the run started are read
# from ctest's log (BUILD_DIR/Testing/Temporary/LastTest.log): each test whose
# command runs a file of the build folder (past env and the launchers in
# tools/) must have left a report named after it; a test whose command names
# its report (--gtest_output=xml:FILE, one case run alone) must have left that
# report, whatever the program's other cases left. A test that runs a program
# from outside the build (cmake -P, a shell) writes none. The reports read are
# removed afterwards, so that the next run is listed alone.
set -euo pipefail
build="${1:?usage: list-skips.sh BUILD_DIR}"
results="$build/test-results"
log="$build/Testing/Temporary/LastTest.log"

# The wants the install step's packages and locale answer, as a skip names
# them (matched without regard to case): its display and X server, its
# tools, its locale, and the words a skip for a missing tool uses. Keep it
# in step with tools/install-deps.sh.
provided_words=(
  'display' 'xvfb' 'x server'
  'sox' 'oggenc' 'vorbis' 'jackd' 'jack server' 'dpf' 'freeverb'
  'locale' 'openbox'
  'not installed' 'did not start' 'missing' 'not found'
)
provided="$(IFS='|'; echo "${provided_words[*]}")"

if [ ! -f "$log" ]; then
  echo "=== $build: no ctest log ($log): nothing to list"
  exit 1
fi
# The build folder as ctest's log writes it.
build_abs="$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
[ -n "$build_abs" ] || build_abs="$(cd "$build" && pwd)"

tools="$(cd "$(dirname "$0")" && pwd)"

# The report a case run alone writes, "program/Suite.Case.xml" in the
# results folder, as "program<TAB>Suite.Case" (a parameterised case's name
# reaches deeper: "program/Rates/Suite.Case/0.xml").
case_key() {
  local rel="${1%.xml}"
  printf '%s\t%s\n' "${rel%%/*}" "${rel#*/}"
}

# What the run must have left, one a line: of each test's command, the first
# word past env, its settings and the launchers of tools/ (with their
# options), when it is a file of the build folder: "program", or
# "program<TAB>Suite.Case" when the command names the report of one case in
# the results folder.
reports_due() {
  local line arg program report
  while IFS= read -r line; do
    # Command: "/path/prog" "arg" ...
    line="${line#Command: }"
    program=""
    while [[ "$line" =~ ^\"([^\"]*)\"\ ?(.*)$ ]]; do
      arg="${BASH_REMATCH[1]}"
      line="${BASH_REMATCH[2]}"
      if [ "$arg" = env ] || [[ "$arg" == */env ]] || [[ "$arg" =~ ^[A-Za-z_][A-Za-z0-9_]*= ]] ||
        [[ "$arg" == -* ]] || [[ "$arg" == "$tools"/* ]]; then
        continue
      fi
      [[ "$arg" == "$build_abs"/* ]] && program="$(basename "$arg")"
      break
    done
    [ -n "$program" ] || continue
    # The program's own options: the report it was told to write.
    report=""
    while [[ "$line" =~ ^\"([^\"]*)\"\ ?(.*)$ ]]; do
      arg="${BASH_REMATCH[1]}"
      line="${BASH_REMATCH[2]}"
      [[ "$arg" == --gtest_output=xml:* ]] && report="${arg#--gtest_output=xml:}"
    done
    if [[ "$report" == "$build_abs/test-results/$program/"*.xml ]]; then
      case_key "${report#"$build_abs/test-results/"}"
    else
      echo "$program"
    fi
  done < <(grep '^Command: ' "$log")
}

# Each report and its program, "program<TAB>report" a line. A program run
# whole writes "name.xml" (a second report of one program is "name_1.xml");
# with each case run alone (SDX_TEST_EACH_CASE) each case writes its own,
# "name/Suite.Case.xml" (a parameterised case's name reaches deeper).
reports() {
  local xml rel program
  [ -d "$results" ] || return 0
  while IFS= read -r -d '' xml; do
    rel="${xml#"$results"/}"
    if [[ "$rel" == */* ]]; then
      program="${rel%%/*}"
    else
      program="$(basename "$rel" .xml)"
      [[ "$program" =~ ^(.+)_[0-9]+$ ]] && [ -e "$results/${BASH_REMATCH[1]}.xml" ] && program="${BASH_REMATCH[1]}"
    fi
    printf '%s\t%s\n' "$program" "$xml"
  done < <(find "$results" -name '*.xml' -type f -print0 | sort -z)
}

# What the run left, one a line: each program that left a report, and
# "program<TAB>Suite.Case" for each report of a case run alone.
reports_left() {
  local program xml
  while IFS=$'\t' read -r program xml; do
    echo "$program"
    [[ "${xml#"$results"/}" == */* ]] && case_key "${xml#"$results"/}"
  done < <(reports)
}

# "program<TAB>Suite.Case<TAB>reason" for each skipped case of each report.
list_cases() {
  local program xml
  while IFS=$'\t' read -r program xml; do
    awk -v program="$program" '
      function attr(line, name,   rest) {
        if (!match(line, " " name "=\"[^\"]*\"")) return ""
        rest = substr(line, RSTART + length(name) + 3, RLENGTH - length(name) - 4)
        return rest
      }
      function unescape(text) {
        gsub(/&#x0A;/, "\n", text); gsub(/&#x0D;/, "", text); gsub(/&quot;/, "\"", text)
        gsub(/&apos;/, "\047", text); gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text)
        gsub(/&amp;/, "\\&", text)
        return text
      }
      /<testcase / {
        name = attr($0, "name")
        if (attr($0, "classname") != "") name = attr($0, "classname") "." name
      }
      /<skipped / {
        # GoogleTest writes "file:line" on the message'"'"'s first line and the
        # reason on the lines after it; a launcher writes the reason alone.
        n = split(unescape(attr($0, "message")), lines, "\n")
        first = 1
        if (n > 1 && lines[1] ~ /^[^ ]+:[0-9]+$/) first = 2
        reason = ""
        for (i = first; i <= n; ++i)
          if (lines[i] != "") reason = reason == "" ? lines[i] : reason " " lines[i]
        if (reason == "") reason = "(no reason given)"
        printf "%s\t%s\t%s\n", program, name, reason
      }' "$xml"
  done < <(reports)
}

status=0
missing="$(comm -23 <(reports_due | sort -u) <(reports_left | sort -u))"
skips="$(list_cases | sort -u)"
if [ -d "$results" ]; then
  find "$results" -name '*.xml' -type f -delete
  find "$results" -mindepth 1 -type d -empty -delete
fi
if [ -n "$missing" ]; then
  echo "=== programs of $build that ran and left no report: $(printf '%s\n' "$missing" | wc -l)"
  while IFS=$'\t' read -r program name; do
    echo "  FAIL $program${name:+ $name}: no report in $results"
  done <<<"$missing"
  status=1
fi
if [ -z "$skips" ]; then
  echo "=== skipped in $build: none"
  exit $status
fi
echo "=== skipped in $build: $(printf '%s\n' "$skips" | wc -l)"
while IFS=$'\t' read -r program name reason; do
  if printf '%s\n' "$reason" | grep -Eiq "$provided"; then
    echo "  FAIL $program $name: $reason (tools/install-deps.sh provides it)"
    status=1
  else
    echo "  skip $program $name: $reason"
  fi
done <<<"$skips"
exit $status
