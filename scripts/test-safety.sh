#!/usr/bin/env bash
# The safety checks that need their own build, run by scripts/test.sh after the ordinary tests:
# the index readers' two fuzz targets (each a replay of its corpus, then a short fuzzing run) and every test
# of the library, the views' harness and the platform layer under AddressSanitizer and
# UndefinedBehaviorSanitizer, built with clang-19: every GoogleTest test (named Suite.Test) of
# that build, the mount tests included. The scripted tests (the program's end-to-end run in a
# display server, its package and hardening) check the program that ships, so they stay with the
# ordinary build, as do the fault-injection tests (a preloaded library and AddressSanitizer do
# not mix) and the measured 100,000-song run.
#   LAPSONG_SAFETY_BUILD_DIR  build folder (default build-sanitize)
#   LAPSONG_FUZZ_SECONDS      length of each target's fuzzing run (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

build_dir=${LAPSONG_SAFETY_BUILD_DIR:-build-sanitize}
fuzz_seconds=${LAPSONG_FUZZ_SECONDS:-60}

CC=clang-19 CXX=clang++-19 cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAPSONG_WERROR=ON \
  -DLAPSONG_SANITIZE=ON -DLAPSONG_FUZZ=ON -DLAPSONG_BUILD_GUI=ON -DLAPSONG_BUILD_BENCHMARKS=OFF
cmake --build "$build_dir"

asan_options=detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1
export ASAN_OPTIONS=$asan_options
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$repo/cmake/lsan-suppressions.txt:print_suppressions=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each target: a replay of its corpus, then a fuzzing run. reader_fuzz checks the records' rules;
# reader_differential_fuzz the JSON alone against a strict reader (same verdict, same place).
run_fuzz_target() {
  local target=$1 corpora=("${@:2}")
  echo "== Fuzz target $target: replaying the corpus (${corpora[*]})"
  if ! "$build_dir/$target" -runs=0 "${corpora[@]}" > "$work/replay.log" 2>&1; then
    grep -v NEW_FUNC "$work/replay.log" | tail -40
    exit 1
  fi
  grep -E "^#[0-9]+[[:space:]]+DONE" "$work/replay.log"

  echo "== Fuzz target $target: fuzzing for ${fuzz_seconds} s"
  rm -rf "$work/corpus" && mkdir "$work/corpus"
  if ! "$build_dir/$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -dict=tests/fuzz/reader.dict -artifact_prefix="$work/" -print_final_stats=1 \
      "$work/corpus" "${corpora[@]}" > "$work/fuzz.log" 2>&1; then
    grep -v NEW_FUNC "$work/fuzz.log" | tail -40
    for crash in "$work"/crash-* "$work"/timeout-* "$work"/oom-* "$work"/leak-*; do
      if [ -e "$crash" ]; then echo "input that failed ($(basename "$crash")), base64: $(base64 -w0 "$crash")"; fi
    done
    echo "The fuzz target found a failing input; add it to ${corpora[-1]} once fixed." >&2
    exit 1
  fi
  grep -E "^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb" "$work/fuzz.log" || true
}

run_fuzz_target reader_fuzz tests/fuzz/corpus
run_fuzz_target reader_differential_fuzz tests/fuzz/corpus tests/fuzz/differential_corpus

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# Full stacks for leaks, so that a suppression can name the system library's function exactly.
ASAN_OPTIONS=$asan_options:fast_unwind_on_malloc=0 \
  ctest --test-dir "$build_dir" --output-on-failure --timeout 900 --tests-regex '[.]'

