#!/usr/bin/env bash
# The libFuzzer targets of fuzz/, built with clang in build-fuzz/ when needed.
#   bash scripts/fuzz.sh TARGET [SECONDS]   fuzz one target (60 s by default); new inputs go to
#                                           build-fuzz/corpus/TARGET, findings to build-fuzz/findings/TARGET
#   bash scripts/fuzz.sh --replay           build every target and run each once over its seed corpus
#   bash scripts/fuzz.sh --build            build every target, run none
#   bash scripts/fuzz.sh --list             the targets
# VLT_JOBS sets the build's parallel jobs (all processors by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
cd "$root"

targets() {
  find fuzz -maxdepth 1 -name '*.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort
}

build_targets() {
  bash scripts/setup.sh
  if [ ! -f "$build/CMakeCache.txt" ]; then
    # Only the targets' libraries are built, in the project's one configuration.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DVLT_FUZZ=ON -DVLT_BUILD_TESTS=OFF >/dev/null
  fi
  ninja -C "$build" -j "${VLT_JOBS:-$(nproc)}" "$@"
}

case "${1:-}" in
  --list)
    targets
    ;;
  --build)
    build_targets fuzz_all
    ;;
  --replay)
    build_targets fuzz_all
    failed=()
    count=0
    for t in $(targets); do
      corpus="fuzz/corpus/$t"
      [ -d "$corpus" ] || { echo "[fuzz]: $t has no corpus in $corpus" >&2; failed+=("$t"); continue; }
      count=$((count + 1))
      # Each file once, no mutation; a crash, leak, sanitizer report or a
      # second-long input fails the target.
      if ! "$build/bin/fuzz_$t" -timeout=10 -rss_limit_mb=2048 "$corpus"/* >"$build/replay-$t.log" 2>&1; then
        echo "[fuzz]: $t failed on its corpus:" >&2
        tail -n 40 "$build/replay-$t.log" >&2
        failed+=("$t")
      fi
    done
    echo "[fuzz]: replayed $count targets over their corpora, ${#failed[@]} failing${failed:+: ${failed[*]}}"
    [ ${#failed[@]} -eq 0 ]
    ;;
  ""|-h|--help)
    sed -n '2,9p' "$0"
    ;;
  *)
    t="$1"
    seconds="${2:-60}"
    [ -f "fuzz/$t.cpp" ] || { echo "[fuzz]: no target $t (bash scripts/fuzz.sh --list)" >&2; exit 2; }
    build_targets "fuzz_$t"
    mkdir -p "$build/corpus/$t" "$build/findings/$t"
    dict=()
    [ -f "fuzz/dict/$t.dict" ] && dict=("-dict=fuzz/dict/$t.dict")
    # New inputs go to the first folder; fuzz/corpus is only read.
    exec "$build/bin/fuzz_$t" "$build/corpus/$t" "fuzz/corpus/$t" "${dict[@]}" -max_total_time="$seconds" \
      -timeout=1 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$t/"
    ;;
esac
