#!/usr/bin/env bash
# Installs the Debian packages Sonadrix 2 builds and tests with (skipped when all are present).
set -euo pipefail
PKGS=(build-essential cmake ninja-build pkg-config libgtest-dev libbenchmark-dev libwxgtk3.2-dev
      portaudio19-dev libportmidi-dev libvorbis-dev libogg-dev libpng-dev zlib1g-dev libcairo2-dev
      libx11-dev xvfb xauth sox vorbis-tools jackd2 libasound2-plugins dpf-plugins-vst)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is present"
  exit 0
fi
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
