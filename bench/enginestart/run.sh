#!/bin/bash
# Writes the database of COUNT (100,000) rows once, then starts the engine over
# it once to warm up and N times measured; prints each run and the medians.
# Usage: [ENGINESTART=path] [COUNT=100000] run.sh DIR [N]
set -euo pipefail
dir=$1; n=${2:-5}; count=${COUNT:-100000}
bin=${ENGINESTART:-$(dirname "$0")/../../build/bin/enginestart}
mkdir -p "$dir"
db=$dir/db-$count.sqlite
[ -f "$db" ] || "$bin" generate "$db" "$count" > /dev/null
"$bin" load "$db" "$count" > /dev/null
log=$(mktemp)
for i in $(seq "$n"); do
  "$bin" load "$db" "$count" | tee -a "$log"
done
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ms=$(awk '{print $4}' "$log" | median)
cpu=$(awk '{print $6}' "$log" | median)
bytes=$(awk '{print $8}' "$log" | median)
kib=$(awk '{print $10}' "$log" | median)
echo "median: $ms ms to the sorted list ($cpu ms of processor time), $bytes bytes of resident memory per download, $kib KiB grown"
rm -f "$log"
