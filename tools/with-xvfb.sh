#!/usr/bin/env bash
# Runs a command inside a private Xvfb server of its own (exit 77 = skipped when Xvfb is missing).
set -u
command -v Xvfb >/dev/null || { echo "with-xvfb: no Xvfb, skipping"; exit 77; }
fifo_dir="$(mktemp -d)"
exec 3<> "$fifo_dir/displayfd" || true
rm -f "$fifo_dir/displayfd"
mkfifo "$fifo_dir/fd"
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$fifo_dir/fd" >/dev/null 2>&1 &
xpid=$!
read -r -t 20 num < "$fifo_dir/fd" || { echo "with-xvfb: Xvfb did not start"; kill $xpid 2>/dev/null; rm -rf "$fifo_dir"; exit 1; }
rm -rf "$fifo_dir"
export DISPLAY=":$num"
"$@"
rc=$?
kill $xpid 2>/dev/null
wait $xpid 2>/dev/null
exit $rc
