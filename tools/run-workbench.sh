#!/usr/bin/env bash
# Installs the packages, builds and starts the workbench.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/tools/install-deps.sh"
"$ROOT/tools/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$ROOT/build/workbench/shell/sonadrix" "$@"
