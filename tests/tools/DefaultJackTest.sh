#!/usr/bin/env bash
# tools/with-default-jack.sh, the step of CI that runs tests beside a JACK
# server under the default name, with a stand-in for the tests that notes
# which server answers under that name while it runs: with none answering
# (it starts one, waits for it, and stops it after, and no other), with one
# already running (it runs beside it and leaves it), and with a server that
# cannot come up (it fails at once, the tests not run).
#
# jackd2 keeps all it shares, its servers' sockets, semaphores, shared memory
# and their registry, in /dev/shm: the test runs in a mount namespace of its
# own over a /dev/shm of its own, where no server of the machine is seen or
# touched, and where the default name is free whatever the machine runs.
#
#   DefaultJackTest.sh SOURCE_DIR
set -u
source_dir="${1:?usage: DefaultJackTest.sh SOURCE_DIR}"

if [ -z "${SDX_JACK_TEST_PRIVATE:-}" ]; then
  # As root a mount namespace; otherwise one inside a user namespace.
  namespace=(unshare --mount)
  [ "$(id -u)" = 0 ] || namespace=(unshare --map-root-user --mount)
  if ! "${namespace[@]}" true 2>/dev/null; then
    reason="no mount namespace of its own (${namespace[*]}) for a private /dev/shm"
    echo "$reason, skipping"
    # A report of the skip, for tools/list-skips.sh.
    case "${GTEST_OUTPUT:-}" in
      xml:*/)
        mkdir -p "${GTEST_OUTPUT#xml:}" &&
          printf '<testsuites>\n<testcase name="(the whole program)" classname="">\n<skipped message="%s"/>\n</testcase>\n</testsuites>\n' \
            "$reason" >"${GTEST_OUTPUT#xml:}/tools_default_jack_test.xml"
        ;;
    esac
    exit 77
  fi
  exec "${namespace[@]}" env SDX_JACK_TEST_PRIVATE=1 bash "$0" "$@"
fi

mount -t tmpfs -o mode=1777 sdx-jack-test /dev/shm || {
  echo "FAIL no private /dev/shm"
  exit 1
}
work="$(mktemp -d)"
servers=()
cleanup() {
  local pid
  for pid in "${servers[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL $1"
  failures=$((failures + 1))
}

# Whether a server answers under a name ("default" is the default name).
answers() {
  [ "$(env -u JACK_DEFAULT_SERVER JACK_NO_START_SERVER=1 jack_wait -s "$1" -c 2>/dev/null)" = running ]
}
# Starts a server of the test's under a name at a rate, and waits for it;
# its process id into server_pid.
server_pid=""
start_server() {
  env -u JACK_DEFAULT_SERVER JACK_NO_AUDIO_RESERVATION=1 jackd -n "$1" --no-realtime -d dummy -r "$2" \
    >"$work/jackd-$1.log" 2>&1 &
  server_pid=$!
  servers+=("$server_pid")
  env -u JACK_DEFAULT_SERVER JACK_NO_START_SERVER=1 jack_wait -s "$1" -w -t 30 >/dev/null 2>&1 ||
    { cat "$work/jackd-$1.log"; echo "FAIL the test's server $1 did not start"; exit 1; }
}
# The step over a stand-in for the tests: it notes the rate of the server
# answering under the default name while it runs ("none" when none does),
# and exits with the status given. The caller's environment names a server
# of its own, as the tests' does; the step looks for the default name all
# the same. Output into step_output, exit status into step_status.
run_step() {
  rm -f "$work/seen"
  step_output="$(JACK_DEFAULT_SERVER=sdx-bystander bash "$source_dir/tools/with-default-jack.sh" "$work/jackd.log" \
    bash -c 'env -u JACK_DEFAULT_SERVER JACK_NO_START_SERVER=1 jack_samplerate 2>/dev/null >"$1" || echo none >"$1"
             exit "$2"' - "$work/seen" "$1" 2>&1)"
  step_status=$?
  echo "$step_output"
}
seen() {
  cat "$work/seen" 2>/dev/null || echo "(the tests did not run)"
}

# A server under a name of its own, as a machine may run beside the default:
# never the step's to stop.
start_server sdx-bystander 32000
bystander="$server_pid"

for tests_status in 0 3; do
  echo "--- none under the default name, the tests exiting $tests_status:"
  run_step "$tests_status"
  [ "$step_status" = "$tests_status" ] || fail "none answering: exit status $step_status, want the tests' $tests_status"
  [ "$(seen)" = 48000 ] || fail "none answering: the tests saw $(seen) under the default name, want the step's own at 48000"
  answers default && fail "none answering: the step's server still answers after it"
  { kill -0 "$bystander" && answers sdx-bystander; } || fail "none answering: the step stopped a server not its own"
done

echo "--- one already running under the default name:"
start_server default 44100
machines="$server_pid"
run_step 0
[ "$step_status" = 0 ] || fail "one running: exit status $step_status, want 0"
[ "$(seen)" = 44100 ] || fail "one running: the tests saw $(seen) under the default name, want the running one's 44100"
{ kill -0 "$machines" && answers default; } || fail "one running: the step stopped the server that was running"
{ kill -0 "$bystander" && answers sdx-bystander; } || fail "one running: the step stopped a server not its own"
kill "$machines"
wait "$machines" 2>/dev/null

echo "--- a server that cannot come up (a read-only /dev/shm over the test's):"
mount -t tmpfs -o ro,mode=1777 sdx-jack-test-ro /dev/shm || fail "no read-only /dev/shm"
SECONDS=0
run_step 0
umount /dev/shm
[ "$step_status" = 1 ] || fail "cannot come up: exit status $step_status, want 1"
[ ! -e "$work/seen" ] || fail "cannot come up: the tests ran, seeing $(seen)"
grep -q "^no JACK server answers under the default name" <<<"$step_output" ||
  fail "cannot come up: the step does not say no server answers"
# The server's exit ends the wait, not the wait's own limit.
[ "$SECONDS" -lt 20 ] || fail "cannot come up: the step waited ${SECONDS} s for a server that had exited"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "every case as expected"
