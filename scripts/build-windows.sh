#!/usr/bin/env bash
# Builds Lapsong for 64-bit Windows on Debian: build-windows/lapsong.exe and the zip beside it.
#
#   scripts/build-windows.sh           install what is missing, build the dependencies once, then
#                                      the program, its tests and the zip
#   LAPSONG_WINDOWS_DEPS=<dir>         where the dependencies' sources, their Windows builds and
#                                      the wine prefix live (default ~/.cache/lapsong-windows);
#                                      each is rebuilt only when its Debian version or build
#                                      recipe changes, so reruns are quick
#   LAPSONG_WINDOWS_BUILD_DIR=<dir>    the program's build folder (default build-windows)
#
# GLFW, Dear ImGui, ICU and gettext's libintl come from Debian's source packages (the same versions as
# the Linux build's), GoogleTest from /usr/src/googletest; fmt, RapidJSON and stb are header-only and taken
# from the host. The tests then run under wine: ctest --test-dir build-windows.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh windows

deps=${LAPSONG_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/lapsong-windows}
build_dir=${LAPSONG_WINDOWS_BUILD_DIR:-build-windows}
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64.cmake
export LAPSONG_WINDOWS_PREFIX=$prefix
jobs=$(nproc)
mkdir -p "$deps/src" "$prefix/include" "$prefix/lib"

installed_version() { dpkg-query -W -f='${Version}' "$1"; }

# A stamp records what a dependency was built from; a different one means build it again.
up_to_date() { [ -f "$prefix/.built-$1" ] && [ "$(cat "$prefix/.built-$1")" = "$2" ]; }
mark_built() { printf '%s' "$2" >"$prefix/.built-$1"; }

# The source package that built the host's library, so both builds use the same version.
source_folder() {
  local source=$1 binary=$2 version folder
  # The source's own version: a binary rebuild ("+b1") has no source package of that version.
  version=$(dpkg-query -W -f='${source:Version}' "$binary")
  folder=$(find "$deps/src" -maxdepth 1 -type d -name "$source-${version%%-*}*" -print -quit 2>/dev/null || true)
  if [ -z "$folder" ]; then
    (cd "$deps/src" && apt-get source -qq "$source=$version" >&2)
    folder=$(find "$deps/src" -maxdepth 1 -type d -name "$source-${version%%-*}*" -print -quit)
  fi
  printf '%s' "$folder"
}

# Header-only libraries: links in the prefix's own include folder. The host's /usr/include must
# not be searched by mingw.
ln -sfn /usr/include/fmt "$prefix/include/fmt"
ln -sfn /usr/include/rapidjson "$prefix/include/rapidjson"
ln -sfn /usr/include/xxhash.h "$prefix/include/xxhash.h"
ln -sfn /usr/include/stb "$prefix/include/stb"

cross_cmake() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DLAPSONG_WINDOWS_PREFIX="$prefix" "$@"
}

glfw_stamp="$(installed_version libglfw3-dev) $(sha1sum "$toolchain" | cut -c1-12)"
if ! up_to_date glfw "$glfw_stamp"; then
  echo "Building GLFW for Windows"
  glfw_source=$(source_folder glfw3 libglfw3-dev)
  rm -rf "$deps/build-glfw"
  cross_cmake -S "$glfw_source" -B "$deps/build-glfw" -DBUILD_SHARED_LIBS=OFF \
    -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF >/dev/null
  cmake --build "$deps/build-glfw" -j "$jobs" >/dev/null
  cmake --install "$deps/build-glfw" >/dev/null
  mark_built glfw "$glfw_stamp"
fi

gtest_stamp="$(installed_version googletest) $(sha1sum "$toolchain" | cut -c1-12)"
if ! up_to_date googletest "$gtest_stamp"; then
  echo "Building GoogleTest for Windows"
  rm -rf "$deps/build-googletest"
  cross_cmake -S /usr/src/googletest -B "$deps/build-googletest" -DBUILD_GMOCK=ON -Dgtest_force_shared_crt=OFF >/dev/null
  cmake --build "$deps/build-googletest" -j "$jobs" >/dev/null
  cmake --install "$deps/build-googletest" >/dev/null
  mark_built googletest "$gtest_stamp"
fi

# libintl: gettext-runtime's intl folder alone, static, from the source of the host's gettext (whose
# msgfmt compiles the catalogs). No iconv: the catalogs are UTF-8, as is everything the window draws.
# Debian's patches touch configure.ac, so automake's "regenerate" steps are told to do nothing: the
# released configure and Makefile.in are what build the library.
intl_stamp="$(installed_version gettext) $(sha1sum "$toolchain" | cut -c1-12) static-intl-1"
if ! up_to_date intl "$intl_stamp"; then
  echo "Building libintl (gettext) for Windows"
  gettext_source=$(source_folder gettext gettext)
  rm -rf "$deps/build-intl"
  mkdir -p "$deps/build-intl"
  no_autotools=(ACLOCAL=true AUTOCONF=true AUTOMAKE=true AUTOHEADER=true)
  (cd "$deps/build-intl" &&
    "$gettext_source/gettext-runtime/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" \
      CC=x86_64-w64-mingw32-gcc-posix --enable-static --disable-shared --disable-libasprintf \
      --disable-java --disable-csharp --disable-c++ --disable-rpath --enable-threads=windows \
      --without-libiconv-prefix --without-libintl-prefix --without-emacs >/dev/null &&
    make -C intl -j "$jobs" "${no_autotools[@]}" >/dev/null &&
    make -C intl install "${no_autotools[@]}" >/dev/null)
  mark_built intl "$intl_stamp"
fi

libs_recipe=$root/cmake/windows/deps/CMakeLists.txt
libs_stamp="$(installed_version libimgui-dev) $(installed_version libicu-dev) $(installed_version libfribidi-dev) $(installed_version libstb-dev) $(cat "$toolchain" "$libs_recipe" | sha1sum | cut -c1-12)"
if ! up_to_date libraries "$libs_stamp"; then
  echo "Building Dear ImGui, stb, ICU and FriBidi for Windows"
  imgui_source=$(source_folder imgui libimgui-dev)
  icu_source=$(source_folder icu libicu-dev)
  fribidi_source=$(source_folder fribidi libfribidi-dev)
  rm -rf "$deps/build-libraries"
  cross_cmake -S "$root/cmake/windows/deps" -B "$deps/build-libraries" \
    -DIMGUI_SOURCE_DIR="$imgui_source" -DICU_SOURCE_DIR="$icu_source" -DFRIBIDI_SOURCE_DIR="$fribidi_source" >/dev/null
  cmake --build "$deps/build-libraries" -j "$jobs" >/dev/null
  cmake --install "$deps/build-libraries" >/dev/null
  mark_built libraries "$libs_stamp"
fi

# The wine prefix the tests run in. Debian's wine finds fonts only in the prefix's own Fonts
# folder: its own faces (Tahoma), DejaVu and WenQuanYi Micro Hei (CJK) are copied there.
wine_prefix=$deps/wine
if [ ! -f "$wine_prefix/.lapsong-ready" ]; then
  echo "Preparing the wine prefix"
  rm -rf "$wine_prefix"
  WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wineboot -i >/dev/null 2>&1
  WINEPREFIX=$wine_prefix wineserver -w
  fonts=$wine_prefix/drive_c/windows/Fonts
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/*.ttf /usr/share/fonts/truetype/dejavu/*.ttf /usr/share/fonts/truetype/wqy/*.ttc "$fonts/"
  touch "$wine_prefix/.lapsong-ready"
fi

# The program, its tests and the zip.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DLAPSONG_WINDOWS_PREFIX="$prefix" -DLAPSONG_WINE_PREFIX="$deps/wine" -DLAPSONG_BUILD_BENCHMARKS=OFF \
  -DLAPSONG_WERROR=ON
cmake --build "$build_dir"
(cd "$build_dir" && cpack -G ZIP >/dev/null)
echo "Built $build_dir/lapsong.exe and $(ls "$build_dir"/lapsong-*-win64.zip)"
