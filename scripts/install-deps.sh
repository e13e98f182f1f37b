#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Lapsong need.
# Only packages that are missing are installed, so running it again is quick and harmless.
# Usage: scripts/install-deps.sh [run|test]   (default: test, which is a superset of run)
set -euo pipefail

purpose=${1:-test}

build_packages=(
  build-essential g++ cmake ninja-build pkg-config
  libfmt-dev libicu-dev rapidjson-dev libstb-dev
  libimgui-dev libglfw3-dev libgl-dev libgl1-mesa-dri libgtk-3-dev libfontconfig-dev
  fonts-dejavu-core xdg-utils
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xdotool wmctrl x11-utils imagemagick
  fuse3 exfat-fuse exfatprogs dosfstools util-linux
  clang-19 libclang-rt-19-dev llvm-19
  desktop-file-utils appstream dpkg-dev file python3
)

packages=("${build_packages[@]}")
if [ "$purpose" = test ]; then
  packages+=("${test_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run this script as root (or install them with apt-get) and try again." >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
