#!/usr/bin/env bash
# Installs the packages, checks the sources' format, builds a normal and a sanitizer build and
# runs every test in both, then the plug-in's threads test in a small ThreadSanitizer build.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/tools/install-deps.sh"
status=0
echo "=== format"
"$ROOT/tools/check-format.sh" || status=1
# After each ctest run: every case it skipped, and why; a skip for want of
# what the install step provides, or a program of the build that ran and
# left no report, fails the run (tools/list-skips.sh).
list_skips() {
  "$ROOT/tools/list-skips.sh" "$ROOT/$1" || status=1
}
run() {
  local dir="$1"; shift
  echo "=== build $dir"
  "$ROOT/tools/build.sh" "$dir" "$@"
  echo "=== test $dir"
  rm -rf "$ROOT/$dir/test-results"
  (cd "$ROOT/$dir" && ctest --output-on-failure -j"$(nproc)" --timeout 600) || status=1
  list_skips "$dir"
}
# Line tables only (-g1): enough for the sanitizers' and a debugger's stack
# traces, and a quarter of full debug information to write and link.
run build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSDX_WERROR=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
# The GUI and audio tests once more beside a JACK server under the default
# name, as most Linux audio machines run one: each test has its own audio, so
# the machine's server changes nothing. tools/with-default-jack.sh runs them
# beside the one already answering under that name, or starts one at 48000 Hz
# (jackd2 is installed above) and stops it after; a server that does not come
# up fails the run.
echo "=== test build beside a JACK server under the default name"
# shellcheck disable=SC2016 # the build and source folders come as $1 and $2
"$ROOT/tools/with-default-jack.sh" "$ROOT/build/jackd-default.log" bash -c '
  rm -rf "$1/test-results"
  status=0
  (cd "$1" && ctest --output-on-failure -j"$(nproc)" --timeout 600 -L "gui|audio") || status=1
  "$2/tools/list-skips.sh" "$1" || status=1
  exit $status' - "$ROOT/build" "$ROOT" || status=1
run build-asan -DCMAKE_BUILD_TYPE=Debug -DSDX_SANITIZE=ON -DSDX_BUILD_BENCH=OFF -DSDX_WERROR=ON \
  "-DCMAKE_CXX_FLAGS_DEBUG=-g1" "-DCMAKE_C_FLAGS_DEBUG=-g1"
# ThreadSanitizer: a third, small build of only the plug-in's threads test.
echo "=== build build-tsan"
cmake -S "$ROOT" -B "$ROOT/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSDX_TSAN=ON \
  -DSDX_BUILD_BENCH=OFF >/dev/null
cmake --build "$ROOT/build-tsan" -j"$(nproc)" --target plugin_threads_test
echo "=== test build-tsan"
(cd "$ROOT/build-tsan" && ctest --output-on-failure -R '^plugin_threads_test$') || status=1
list_skips build-tsan
exit $status
