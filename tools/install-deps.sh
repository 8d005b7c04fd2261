#!/usr/bin/env bash
# Installs the Debian packages Sonadrix 2 builds and tests with (skipped when all are present).
set -euo pipefail
PKGS=(build-essential cmake ninja-build pkg-config libgtest-dev libbenchmark-dev libwxgtk3.2-dev
      portaudio19-dev libportmidi-dev libvorbis-dev libogg-dev libsoxr-dev libpng-dev zlib1g-dev libcairo2-dev
      libx11-dev xvfb xauth clang-format mold sox vorbis-tools jackd2 libasound2-plugins dpf-plugins-vst locales
      groff openbox stress-ng) # stress-ng: tools/stress-gui-tests.sh only
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is present"
else
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# A locale that writes numbers with a decimal comma, for the tests that prove
# effect files and displays do not depend on the locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "install-deps: could not make the de_DE.UTF-8 locale"
fi
