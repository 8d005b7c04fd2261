#!/usr/bin/env bash
# Runs a command beside a JACK server under the default name, as most Linux
# audio machines run one (directly or through PipeWire). When one already
# answers under that name, at whatever rate, the command runs beside it and
# it is left as it was; otherwise one is started here (jackd's dummy driver
# at 48000 Hz, its output into LOG), waited for, and stopped after the
# command. A server that does not come up fails the run (exit 1, its log
# shown) without running the command; otherwise the exit status is the
# command's. Only the server started here is ever stopped.
#
#   tools/with-default-jack.sh LOG COMMAND [ARGS...]
set -u
usage="usage: with-default-jack.sh LOG COMMAND [ARGS...]"
log="${1:?$usage}"
shift
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }

# Whatever the caller's environment names, the default name.
jack_client() {
  env -u JACK_DEFAULT_SERVER JACK_NO_START_SERVER=1 "$@"
}
default_jack_runs() {
  [ "$(jack_client jack_wait -c 2>/dev/null)" = running ]
}

jack_pid=""
stop_own_server() {
  if [ -n "$jack_pid" ]; then
    kill "$jack_pid" 2>/dev/null
    wait "$jack_pid" 2>/dev/null
    jack_pid=""
  fi
}
trap stop_own_server EXIT
trap 'exit 130' INT TERM

started=0
if default_jack_runs; then
  echo "=== beside the JACK server already running under the default name"
else
  echo "=== beside a JACK server under the default name (none answered: one started here at 48000 Hz)"
  env -u JACK_DEFAULT_SERVER JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -d dummy -r 48000 >"$log" 2>&1 &
  jack_pid=$!
  started=1
  # Until it answers; a server that exits first (it failed, or another one
  # that came up meanwhile holds the name: the command then runs beside that
  # one) ends the wait at once.
  jack_client jack_wait -w -t 30 >/dev/null 2>&1 &
  wait_pid=$!
  ended=""
  wait -n -p ended "$jack_pid" "$wait_pid"
  if [ "$ended" = "$jack_pid" ]; then
    jack_pid=""
  fi
  kill "$wait_pid" 2>/dev/null
  wait "$wait_pid" 2>/dev/null
fi
if ! default_jack_runs; then
  echo "no JACK server answers under the default name:"
  [ "$started" = 0 ] || cat "$log"
  exit 1
fi
"$@"
status=$?
stop_own_server
exit $status
