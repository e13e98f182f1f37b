#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run

build_dir=${LAPSONG_BUILD_DIR:-build-run}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAPSONG_WERROR=ON \
  -DLAPSONG_BUILD_TESTS=OFF -DLAPSONG_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir"
exec "$build_dir/lapsong"
