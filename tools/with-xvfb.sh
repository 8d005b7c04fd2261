#!/usr/bin/env bash
# Runs a command inside a private Xvfb server of its own (exit 77 = skipped when Xvfb is missing).
set -u
command -v Xvfb >/dev/null || { echo "with-xvfb: no Xvfb, skipping"; exit 77; }
tmp="$(mktemp -d)"
mkfifo "$tmp/fd"
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$tmp/fd" >/dev/null 2>&1 &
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
"$@"
rc=$?
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
exit $rc
