#!/usr/bin/env bash
# Style checks, run by scripts/test.sh after the build: every C and C++ file formatted as
# .clang-format says (clang-format-19), and the sources in src/ clean under .clang-tidy's checks
# (clang-tidy-19, reading the Linux build's compile_commands.json; Windows files are left out).
#   LAPSONG_BUILD_DIR  a configured Linux build (default build)
# To format the files in place: clang-format-19 -i <files>.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${LAPSONG_BUILD_DIR:-build}
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "No $build_dir/compile_commands.json: configure the build first (scripts/test.sh does)." >&2
  exit 1
fi

echo "== clang-format"
mapfile -d '' sources < <(find src tests bench tools \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 | sort -z)
clang-format-19 --dry-run -Werror "${sources[@]}"
echo "${#sources[@]} files formatted"

echo "== clang-tidy on src/"
mapfile -d '' linux_sources < <(find src -name '*.cpp' ! -name '*_windows.cpp' -print0 | sort -z)
# Two at a time: each run parses a whole translation unit.
printf '%s\0' "${linux_sources[@]}" |
  xargs -0 -n 4 -P 2 clang-tidy-19 -p "$build_dir" --quiet
echo "${#linux_sources[@]} files clean"
