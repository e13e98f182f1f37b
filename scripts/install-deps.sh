#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Lapsong need.
# Only packages that are missing are installed, so running it again is quick and harmless.
# Usage: scripts/install-deps.sh [run|test|windows]   (default: test, which is a superset of run;
# windows adds the cross compiler, wine and the source-package entry the Windows build needs)
set -euo pipefail

purpose=${1:-test}

build_packages=(
  build-essential g++ cmake ninja-build pkg-config
  libfmt-dev libicu-dev rapidjson-dev libxxhash-dev libstb-dev libblkid-dev
  libimgui-dev libglfw3-dev libgl-dev libgl1-mesa-dri libgtk-3-dev libfontconfig-dev
  libfribidi-dev libx11-dev gettext
  fonts-dejavu-core
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xdotool wmctrl x11-utils x11-xserver-utils imagemagick
  fuse3 exfat-fuse exfatprogs dosfstools e2fsprogs util-linux
  clang-19 libclang-rt-19-dev llvm-19 clang-format-19 clang-tidy-19
  desktop-file-utils appstream dpkg-dev file python3 strace locales
)
# The Windows build: mingw-w64 cross-compiles, wine runs the tests. Fonts for wine's prefix; xclip
# pastes text into a wine dialog. dpkg-dev brings `apt-get source` its unpacking tools.
windows_packages=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 fonts-wine fonts-wqy-microhei
  dpkg-dev xclip zip unzip
)

packages=("${build_packages[@]}")
if [ "$purpose" = test ] || [ "$purpose" = windows ]; then
  packages+=("${test_packages[@]}")
fi
if [ "$purpose" = windows ]; then
  packages+=("${windows_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

# `apt-get source` needs a deb-src entry; add one for the machine's own Debian archive when there is
# none, copied from its deb entry.
needs_source_entry=0
if [ "$purpose" = windows ] && ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  needs_source_entry=1
fi

if [ ${#missing[@]} -eq 0 ] && [ $needs_source_entry -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run this script as root (or install them with apt-get) and try again." >&2
  exit 1
fi

if [ $needs_source_entry -eq 1 ]; then
  source_list=/etc/apt/sources.list.d/lapsong-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # deb822 form: the first stanza is the main archive.
    awk 'BEGIN { RS = ""; ORS = "\n\n" } NR == 1 { sub(/Types: deb/, "Types: deb-src"); print }' \
      /etc/apt/sources.list.d/debian.sources >"$source_list"
  elif grep -qsE '^deb ' /etc/apt/sources.list; then
    grep -m1 -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >/etc/apt/sources.list.d/lapsong-deb-src.list
  else
    echo "No Debian archive entry to copy a deb-src entry from" >&2
    exit 1
  fi
  echo "Added a deb-src entry for the machine's Debian archive"
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
