#!/usr/bin/env bash
# Builds the tree with sanitizers into a folder of its own and runs the suite there.
#   scripts/sanitize.sh [address|thread] [ctest args...]
# "address" is AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
# (build-asan/); "thread" is ThreadSanitizer (build-tsan/). The first fault
# stops the program that made it, so a test fails on it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode=address
if [[ $# -gt 0 && ( $1 == address || $1 == thread ) ]]; then
  mode=$1
  shift
fi
supp=$root/scripts/sanitizers
if [[ $mode == address ]]; then
  dir=${VLT_SANITIZE_BUILD_DIR:-build-asan}
  sanitizers=address,undefined
else
  dir=${VLT_SANITIZE_BUILD_DIR:-build-tsan}
  sanitizers=thread
fi
jobs=${VLT_SANITIZE_JOBS:-$(nproc)}
# In batches, as every build: one sanitized source at a time takes hours for the whole tree.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLT_SANITIZE=$sanitizers \
  -DVLT_OPTIMIZATION=-O1 -DVLT_DEBUG_INFO=ON -DVLT_UNITY_BUILD=ON >/dev/null
# VLT_SANITIZE_TARGETS: only these targets, for a run of some tests.
# VLT_SANITIZE_JOBS: the jobs of the build and of ctest (default: nproc).
# shellcheck disable=SC2086
cmake --build "$dir" -j "$jobs" ${VLT_SANITIZE_TARGETS:+--target $VLT_SANITIZE_TARGETS}

source "$supp/options.sh"
vlt_sanitizer_options "$supp"
cd "$dir"
# VLT_SANITIZE_TARGETS_TESTS=1: only the tests the built test programs run
# (the others' programs are not there).
if [[ ${VLT_SANITIZE_TARGETS_TESTS:-} == 1 && -n ${VLT_SANITIZE_TARGETS:-} ]]; then
  regex=$(ctest --show-only=json-v1 | python3 "$root/scripts/sanitizers/tests-of-programs.py" $VLT_SANITIZE_TARGETS)
  set -- -R "$regex" "$@"
fi
ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
