#!/usr/bin/env bash
# Lists every test case the last ctest run in a build folder skipped, with its
# reason, and fails when a reason is one that tools/install-deps.sh provides
# for: such a case would otherwise pass unseen on a machine that lacks it.
#
#   tools/list-skips.sh BUILD_DIR
#
# The test programs write GoogleTest's XML report into BUILD_DIR/test-results
# (GTEST_OUTPUT, cmake/SdxTesting.cmake), and so does tools/with-xvfb.sh for a
# program it skips as a whole. The reports read are removed afterwards, so
# that the next run is listed alone.
#
# A case that skips for want of what the install step provides says so in
# one of the words matched here: "no display", "... is not installed",
# "... did not start", "no ... locale ...".
set -euo pipefail
build="${1:?usage: list-skips.sh BUILD_DIR}"
results="$build/test-results"

# Reasons that the install step's packages and locale answer.
provided='^no display|^no Xvfb|is not installed|did not start|locale'

# "program<TAB>Suite.Case<TAB>reason" for each skipped case of each report.
list_cases() {
  local xml program
  for xml in "$results"/*.xml; do
    [ -e "$xml" ] || continue
    program="$(basename "$xml" .xml)"
    # A second report of one program is "name_1.xml".
    [[ "$program" =~ ^(.+)_[0-9]+$ ]] && program="${BASH_REMATCH[1]}"
    awk -v program="$program" '
      function attr(line, name,   rest) {
        if (!match(line, " " name "=\"[^\"]*\"")) return ""
        rest = substr(line, RSTART + length(name) + 3, RLENGTH - length(name) - 4)
        return rest
      }
      function unescape(text) {
        gsub(/&#x0A;/, "\n", text); gsub(/&quot;/, "\"", text); gsub(/&apos;/, "\047", text)
        gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&amp;/, "\\&", text)
        return text
      }
      /<testcase / {
        name = attr($0, "name")
        if (attr($0, "classname") != "") name = attr($0, "classname") "." name
      }
      /<skipped / {
        reason = unescape(attr($0, "message"))
        # GoogleTest puts "file:line" on the first line; the reason follows.
        n = split(reason, lines, "\n")
        reason = n > 1 ? lines[2] : lines[1]
        for (i = 3; i <= n; ++i) reason = reason " " lines[i]
        if (reason == "") reason = "(no reason given)"
        printf "%s\t%s\t%s\n", program, name, reason
      }' "$xml"
  done
}

skips="$(list_cases | sort -u)"
rm -f "$results"/*.xml
if [ -z "$skips" ]; then
  echo "=== skipped in $build: none"
  exit 0
fi
echo "=== skipped in $build: $(printf '%s\n' "$skips" | wc -l)"
status=0
while IFS=$'\t' read -r program name reason; do
  if printf '%s\n' "$reason" | grep -Eq "$provided"; then
    echo "  FAIL $program $name: $reason (tools/install-deps.sh provides it)"
    status=1
  else
    echo "  skip $program $name: $reason"
  fi
done <<<"$skips"
exit $status
