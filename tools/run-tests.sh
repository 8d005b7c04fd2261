#!/usr/bin/env bash
# Installs the packages, builds a normal and a sanitizer build and runs every test in both.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/tools/install-deps.sh"
status=0
run() {
  local dir="$1"; shift
  echo "=== build $dir"
  "$ROOT/tools/build.sh" "$dir" "$@"
  echo "=== test $dir"
  (cd "$ROOT/$dir" && ctest --output-on-failure -j"$(nproc)" --timeout 600) || status=1
}
run build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSDX_WERROR=ON
run build-asan -DCMAKE_BUILD_TYPE=Debug -DSDX_SANITIZE=ON -DSDX_BUILD_BENCH=OFF -DSDX_WERROR=ON
exit $status
