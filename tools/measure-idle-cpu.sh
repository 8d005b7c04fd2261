#!/usr/bin/env bash
# The workbench's CPU use while idle: the real program in a private Xvfb, first
# with no effect, then with an effect open, then with a chain of 2000 modules
# open, nothing playing. A measurement, not a test: run it by hand after
# building (figures go into the notes).
#   tools/measure-idle-cpu.sh [BUILD_DIR] [SECONDS] [EFFECT.pub] [MODULES]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
SECONDS_IDLE="${2:-20}"
MODULES="${4:-2000}"
TOOL="$BUILD/tests/startup/workbench_idle_cpu"
[ -x "$TOOL" ] || { echo "measure-idle-cpu: build the workbench_idle_cpu target first ($TOOL)"; exit 1; }
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
"$ROOT/tools/with-xvfb.sh" "$TOOL" "$SECONDS_IDLE" --no-effect 2>/dev/null | grep '^idle'
"$ROOT/tools/with-xvfb.sh" "$TOOL" "$SECONDS_IDLE" ${3:+"$3"} 2>/dev/null | grep '^idle'
"$ROOT/tools/with-xvfb.sh" "$TOOL" "$SECONDS_IDLE" --modules "$MODULES" 2>/dev/null | grep '^idle'
