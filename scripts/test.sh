#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test

# The translation template matches the sources and every catalog is complete: see the script.
scripts/update-translations.sh --check

build_dir=${LAPSONG_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAPSONG_WERROR=ON
cmake --build "$build_dir"
# Formatting and clang-tidy: see the script.
LAPSONG_BUILD_DIR=$build_dir scripts/check-style.sh
ctest --test-dir "$build_dir" --output-on-failure --timeout 900

# The Windows program, cross-built with mingw-w64, and its tests under wine: see the script.
scripts/build-windows.sh
ctest --test-dir "${LAPSONG_WINDOWS_BUILD_DIR:-build-windows}" --output-on-failure --timeout 900

# Sanitizer build and fuzzing of the index readers (clang-19): see the script.
scripts/test-safety.sh
