#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; quick when all are present.
set -euo pipefail
packages=(build-essential cmake pkg-config clang libclang-rt-14-dev
          libpixman-1-dev libpng-dev libjpeg-dev zlib1g-dev
          qt6-base-dev libgtest-dev libgmock-dev googletest libbenchmark-dev libstb-dev libhwy-dev
          ccache xvfb xauth fonts-liberation libfreetype-dev
          qt6-wayland   # Qt's Wayland platform plugin: the windows open on a Wayland desktop
          weston)       # a headless Wayland compositor for the test that runs the demo there
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
