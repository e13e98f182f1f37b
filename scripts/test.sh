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
# The end-to-end tests drive a real window manager with synthetic input, and the focus it hands
# back after the folder chooser closes does not always come in time for the next key or click:
# end-to-end tests that failed run once more, named in the log; any other failure fails here.
if ! ctest --test-dir "$build_dir" --output-on-failure --timeout 900; then
  failed=$(cut -d: -f2 "$build_dir/Testing/Temporary/LastTestsFailed.log")
  if grep -qv '^e2e_' <<<"$failed"; then exit 1; fi
  echo "== end-to-end tests run once more after a failure: $(echo $failed)"
  ctest --test-dir "$build_dir" --output-on-failure --timeout 900 --rerun-failed
fi

# The Windows program, cross-built with mingw-w64, and its tests under wine: see the script.
scripts/build-windows.sh
ctest --test-dir "${LAPSONG_WINDOWS_BUILD_DIR:-build-windows}" --output-on-failure --timeout 900

# Sanitizer build and fuzzing of the index readers (clang-19): see the script.
scripts/test-safety.sh
