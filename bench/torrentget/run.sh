#!/bin/bash
# Alternates aria2c and torrentget on one .torrent file served by torrentseed,
# N times each, checks the outputs are identical and prints the medians of
# wall time and CPU time (user + system).
# Usage: [TORRENTGET=path] [PIN=cpus] run.sh TORRENT OUTDIR [N]
set -euo pipefail
torrent=$1; out=$2; n=${3:-3}
torrentget=${TORRENTGET:-$(dirname "$0")/../../build/bin/torrentget}
pin=()
if [ -n "${PIN:-}" ]; then pin=(taskset -c "$PIN"); fi
mkdir -p "$out"
log=$(mktemp)
for i in $(seq "$n"); do
  for tool in aria2c torrentget; do
    rm -rf "$out/$tool"; mkdir -p "$out/$tool"; sync
    if [ $tool = aria2c ]; then
      cmd=(aria2c -q --seed-time=0 --enable-dht=false --enable-dht6=false --bt-enable-lpd=false --enable-peer-exchange=false
           --check-integrity=false --file-allocation=none -d "$out/aria2c" "$torrent")
    else
      cmd=("$torrentget" "$torrent" "$out/torrentget")
    fi
    "${pin[@]}" /usr/bin/time -f "$tool %e %U %S %M" -o "$log.one" "${cmd[@]}" > /dev/null
    cat "$log.one" | tee -a "$log"
  done
  cmp "$out/aria2c/big.bin" "$out/torrentget/big.bin" || { echo "outputs differ"; exit 1; }
done
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
for tool in aria2c torrentget; do
  wall=$(grep "^$tool " "$log" | awk '{print $2}' | median)
  cpu=$(grep "^$tool " "$log" | awk '{print $3+$4}' | median)
  peak=$(grep "^$tool " "$log" | awk '{print $5/1024}' | median)
  echo "$tool median: wall $wall s, cpu $cpu s, peak $peak MiB"
done
rm -f "$log" "$log.one"
