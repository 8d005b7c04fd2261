#!/usr/bin/env bash
# Checks that every tracked C++ source is laid out as .clang-format says
# (clang-format --dry-run --Werror); lists the files that are not.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
if git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror 2>/tmp/sdx-format.$$; then
  rm -f /tmp/sdx-format.$$
  echo "check-format: every source is in the house format"
else
  grep -o '^[^:]*\.\(cpp\|h\):' /tmp/sdx-format.$$ | sort -u | sed 's/:$//; s/^/check-format: not formatted: /'
  rm -f /tmp/sdx-format.$$
  echo "check-format: run clang-format -i on the files above"
  exit 1
fi
