#!/bin/bash
# Alternates `curl -o` and webget on one URL, N times each, and prints each run
# and the medians of wall time, CPU time (user + system) and peak memory.
# Usage: [WEBGET=path] [CONNECTIONS=n] [PIN=cpus] run.sh URL OUTDIR [N]
set -euo pipefail
url=$1; out=$2; n=${3:-5}
webget=${WEBGET:-$(dirname "$0")/../../build/bin/webget}
pin=()
if [ -n "${PIN:-}" ]; then pin=(taskset -c "$PIN"); fi
mkdir -p "$out"
log=$(mktemp)
for i in $(seq "$n"); do
  for tool in curl webget; do
    rm -f "$out/$tool.bin"; sync
    if [ $tool = curl ]; then cmd=(curl -s -o "$out/curl.bin" "$url"); else cmd=("$webget" "$url" "$out/webget.bin" ${CONNECTIONS:-}); fi
    "${pin[@]}" /usr/bin/time -f "$tool %e %U %S %M" -o "$log.one" "${cmd[@]}" > /dev/null
    cat "$log.one" | tee -a "$log"
  done
  cmp "$out/curl.bin" "$out/webget.bin" || { echo "outputs differ"; exit 1; }
done
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
for tool in curl webget; do
  wall=$(grep "^$tool " "$log" | awk '{print $2}' | median)
  cpu=$(grep "^$tool " "$log" | awk '{print $3+$4}' | median)
  peak=$(grep "^$tool " "$log" | awk '{print $5/1024}' | median)
  echo "$tool median: wall $wall s, cpu $cpu s, peak $peak MiB"
done
rm -f "$log" "$log.one"
