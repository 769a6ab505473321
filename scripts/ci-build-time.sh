#!/usr/bin/env bash
# Prints how long a fresh clone of this tree takes to build as CI builds it:
# on two processors and without a compiler cache. Run it again as the tree grows.
#   scripts/ci-build-time.sh [REVISION] [--tests] [--sanitized]
# REVISION defaults to HEAD; --tests also runs the test suite and times it;
# --sanitized also times CI's sanitized step (scripts/ci-sanitized.sh).
# VLT_CPUS picks the processors (default 0,1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rev=HEAD
run_tests=false
run_sanitized=false
for arg in "$@"; do
  case "$arg" in
    --tests) run_tests=true ;;
    --sanitized) run_sanitized=true ;;
    *) rev=$arg ;;
  esac
done
cpus=${VLT_CPUS:-0,1}

bash "$root/scripts/setup.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone --quiet --no-local "$root" "$work/tree"
git -C "$work/tree" checkout --quiet "$rev"
cd "$work/tree"

export CI=true CCACHE_DISABLE=1
start=$(date +%s.%N)
TIMEFORMAT='%U %S'
if ! { time taskset -c "$cpus" bash scripts/build.sh >"$work/build.log" 2>&1; } 2>"$work/cpu"; then
  tail -40 "$work/build.log"
  echo "[ci-build-time]: the build failed" >&2
  exit 1
fi
built=$(date +%s.%N)
cpu=$(awk '{ printf "%.0f", $1 + $2 }' "$work/cpu")
if $run_tests; then
  # As scripts/test.sh: half again as many jobs as processors.
  ncpus=$(taskset -c "$cpus" nproc)
  jobs=$(( ncpus * 3 / 2 ))
  [ "$jobs" -ge 2 ] || jobs=2
  if ! (cd build && taskset -c "$cpus" ctest --output-on-failure --no-tests=error -j "$jobs" >"$work/test.log" 2>&1); then
    grep -E -B2 -A4 'FAIL!|\*\*\*(Failed|Timeout|Exception)' "$work/test.log" | head -150
    tail -20 "$work/test.log"
    echo "[ci-build-time]: tests failed" >&2
  fi
fi
tested=$(date +%s.%N)
sanitized_cpu=0
if $run_sanitized; then
  if ! { time VLT_SANITIZE_JOBS=$(taskset -c "$cpus" nproc) taskset -c "$cpus" bash scripts/ci-sanitized.sh \
      >"$work/sanitized.log" 2>&1; } 2>"$work/sanitized-cpu"; then
    grep -E -B2 -A4 'FAIL!|ERROR: AddressSanitizer|runtime error|\*\*\*(Failed|Timeout|Exception)' "$work/sanitized.log" | head -150
    echo "[ci-build-time]: the sanitized step failed" >&2
  fi
  sanitized_cpu=$(awk '{ printf "%.0f", $1 + $2 }' "$work/sanitized-cpu")
fi
sanitized=$(date +%s.%N)

lines=$(git ls-files -- src bench | grep -E '\.(cpp|h|qml)$' | xargs cat | wc -l)
awk -v s="$start" -v b="$built" -v t="$tested" -v z="$sanitized" -v n="$lines" -v c="$cpus" -v r="$(git rev-parse --short HEAD)" \
  -v tests="$run_tests" -v sanitizedrun="$run_sanitized" -v cpu="$cpu" -v zcpu="$sanitized_cpu" 'BEGIN {
    build = b - s
    printf "%s on processors %s, no compiler cache: build %.0f s (%d s of processor time)", r, c, build, cpu
    if (tests == "true") printf ", tests %.0f s (the fuzz corpora replayed among them), in all %.0f s", t - b, t - s
    if (sanitizedrun == "true") printf "; the sanitized step %.0f s (%d s of processor time), in all %.0f s", z - t, zcpu, z - s
    printf "; %d lines of code, %.0f s per 10,000 lines\n", n, build / n * 10000
  }'
