#!/bin/bash
# Alternates `curl -o` and engineget (the whole engine over a fresh data folder each run) on one URL,
# N times each, and prints each run and the medians of wall time, CPU time (user + system) and peak memory.
# SYNC=1: curl's file is flushed too (`sync FILE`), as engineget flushes a finished download's.
# Usage: [ENGINEGET=path] [PIN=cpus] [SYNC=1] run.sh URL OUTDIR [N]
set -euo pipefail
url=$1; out=$2; n=${3:-5}
engineget=${ENGINEGET:-$(dirname "$0")/../../build/bin/engineget}
name=$(basename "${url%%\?*}")
pin=()
if [ -n "${PIN:-}" ]; then pin=(taskset -c "$PIN"); fi
mkdir -p "$out"
log=$(mktemp)
for i in $(seq "$n"); do
  for tool in curl engineget; do
    if [ $tool = curl ]; then
      rm -f "$out/curl.bin"
      cmd=(curl -s -o "$out/curl.bin" "$url")
      if [ -n "${SYNC:-}" ]; then cmd=(sh -c 'curl -s -o "$1" "$2" && sync "$1"' sh "$out/curl.bin" "$url"); fi
    else
      rm -rf "$out/engineget" "$out/enginedata"
      cmd=("$engineget" --add "$out/enginedata" "$out/engineget" "$url")
    fi
    sync
    "${pin[@]}" /usr/bin/time -f "$tool %e %U %S %M" -o "$log.one" "${cmd[@]}" > /dev/null
    cat "$log.one" | tee -a "$log"
  done
  cmp "$out/curl.bin" "$out/engineget/$name" || { echo "outputs differ"; exit 1; }
done
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
for tool in curl engineget; do
  wall=$(grep "^$tool " "$log" | awk '{print $2}' | median)
  cpu=$(grep "^$tool " "$log" | awk '{print $3+$4}' | median)
  peak=$(grep "^$tool " "$log" | awk '{print $5/1024}' | median)
  echo "$tool median: wall $wall s, cpu $cpu s, peak $peak MiB"
done
rm -f "$log" "$log.one"
