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
# name, as most Linux audio machines run one (directly or through PipeWire):
# each test has its own audio, so the machine's server changes nothing. When
# one already answers under that name, at whatever rate, the tests run beside
# it; otherwise one is started here at 48000 Hz (jackd2 is installed above)
# and stopped after, and a server that does not come up fails the run. Only
# the server started here is ever stopped.
default_jack_runs() {
  [ "$(env -u JACK_DEFAULT_SERVER JACK_NO_START_SERVER=1 jack_wait -c 2>/dev/null)" = running ]
}
jack_pid=""
if default_jack_runs; then
  echo "=== test build beside the JACK server already running under the default name"
else
  echo "=== test build beside a JACK server under the default name (none answered: one started here at 48000 Hz)"
  jack_log="$ROOT/build/jackd-default.log"
  env -u JACK_DEFAULT_SERVER JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -d dummy -r 48000 >"$jack_log" 2>&1 &
  jack_pid=$!
  # Another server that came up meanwhile makes this one exit at once: the
  # tests then run beside that one.
  env -u JACK_DEFAULT_SERVER JACK_NO_START_SERVER=1 jack_wait -w -t 30 >/dev/null 2>&1 || true
fi
if default_jack_runs; then
  rm -rf "$ROOT/build/test-results"
  (cd "$ROOT/build" && ctest --output-on-failure -j"$(nproc)" --timeout 600 -L 'gui|audio') || status=1
  list_skips build
else
  echo "no JACK server answers under the default name:"
  if [ -n "$jack_pid" ]; then cat "$jack_log"; fi
  status=1
fi
if [ -n "$jack_pid" ]; then
  kill "$jack_pid" 2>/dev/null || true
  wait "$jack_pid" 2>/dev/null || true
fi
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
