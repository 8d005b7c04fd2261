#!/usr/bin/env bash
# Runs a command inside a private Xvfb server of its own (exit 77 = skipped when Xvfb is missing).
# With SDX_WINDOW_MANAGER set (e.g. openbox) that window manager runs on the
# server too, with a configuration of its own defaults (skipped when it is
# not installed); the program waits until it has announced itself.
set -u
# Skipped: says why, also in a report where the test programs write theirs
# (GTEST_OUTPUT=xml:DIR/), for tools/list-skips.sh.
skip() {
  echo "with-xvfb: $1, skipping"
  case "${GTEST_OUTPUT:-}" in
    xml:*/)
      local dir="${GTEST_OUTPUT#xml:}" name
      name="$(basename "$2")"
      mkdir -p "$dir" && printf '<testsuites>\n<testcase name="(the whole program)" classname="">\n<skipped message="%s"/>\n</testcase>\n</testsuites>\n' \
        "$1" >"$dir/$name.xml"
      ;;
  esac
  exit 77
}
command -v Xvfb >/dev/null || skip "no Xvfb" "$1"
wm="${SDX_WINDOW_MANAGER:-}"
[ -z "$wm" ] || command -v "$wm" >/dev/null || skip "$wm is not installed" "$1"
tmp="$(mktemp -d)"
mkfifo "$tmp/fd"
# -noreset: the server would reset itself whenever its last client goes, and
# refuse the connection a test opens right after closing its only one.
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp -noreset 4>"$tmp/fd" >/dev/null 2>&1 &
xpid=$!
num=""
read -r -t 30 num < "$tmp/fd"
rm -rf "$tmp"
if [ -z "$num" ]; then
  echo "with-xvfb: Xvfb did not start"
  kill "$xpid" 2>/dev/null
  exit 1
fi
export DISPLAY=":$num"
wmpid=""
if [ -n "$wm" ]; then
  wmconfig="$(mktemp -d)"
  XDG_CONFIG_HOME="$wmconfig" "$wm" >/dev/null 2>&1 &
  wmpid=$!
fi
"$@"
rc=$?
if [ -n "$wmpid" ]; then
  kill "$wmpid" 2>/dev/null
  wait "$wmpid" 2>/dev/null
  rm -rf "$wmconfig"
fi
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
exit $rc
