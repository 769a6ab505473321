#!/bin/bash
# Starts torrentseed on SEEDDIR (on its own processors when SEED_PIN is set),
# then alternates aria2c and torrentget on its torrent N times each, checks each
# output against the seeded file, removes it, and prints every run and the
# medians of wall time, CPU time (user + system), peak memory and the seeder's
# CPU time during the run.
# Usage: [TORRENTGET=path] [TORRENTSEED=path] [PIN=cpus] [SEED_PIN=cpus] [PORT=port]
#        [MIB=size] run.sh SEEDDIR OUTDIR [N]
# A SEEDDIR/data/big.bin of MIB MiB is seeded as it is: `truncate -s 10G` makes
# a sparse 10 GiB seed that takes no disk space.
set -euo pipefail
seeddir=$1; out=$2; n=${3:-3}
bin=$(dirname "$0")/../../build/bin
torrentget=${TORRENTGET:-$bin/torrentget}
torrentseed=${TORRENTSEED:-$bin/torrentseed}
pin=(); seedpin=()
if [ -n "${PIN:-}" ]; then pin=(taskset -c "$PIN"); fi
if [ -n "${SEED_PIN:-}" ]; then seedpin=(taskset -c "$SEED_PIN"); fi
mkdir -p "$out" "$seeddir"
log=$(mktemp)
"${seedpin[@]}" "$torrentseed" "$seeddir" "${PORT:-18952}" "${MIB:-1024}" > "$log.seed" &
seeder=$!
trap 'kill $seeder 2>/dev/null; rm -f "$log" "$log.one" "$log.seed"' EXIT
until grep -q '^seeding' "$log.seed"; do
  kill -0 $seeder 2>/dev/null || { echo "the seeder did not start"; exit 1; }
  sleep 0.2
done
torrent=$seeddir/big.torrent
# A sparse seed of zeros is compared with /dev/zero, which leaves its pages
# out of the page cache the seeder reads from.
seed=$seeddir/data/big.bin
reference=("$seed")
if [ "$(stat -c %b "$seed")" = 0 ]; then reference=(-n "$(stat -c %s "$seed")" /dev/zero); fi
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
# The seeder's user + system time so far, in seconds.
seedcpu() { awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) / hz}' "/proc/$seeder/stat"; }
for i in $(seq "$n"); do
  for tool in aria2c torrentget; do
    rm -rf "$out/$tool"; mkdir -p "$out/$tool"; sync
    if [ $tool = aria2c ]; then
      cmd=(aria2c -q --seed-time=0 --enable-dht=false --enable-dht6=false --bt-enable-lpd=false --enable-peer-exchange=false
           --check-integrity=false --file-allocation=none -d "$out/aria2c" "$torrent")
    else
      cmd=("$torrentget" "$torrent" "$out/torrentget")
    fi
    before=$(seedcpu)
    "${pin[@]}" /usr/bin/time -f "$tool %e %U %S %M" -o "$log.one" "${cmd[@]}" > /dev/null
    echo "$(cat "$log.one") $(awk -v a="$before" -v b="$(seedcpu)" 'BEGIN {print b - a}')" | tee -a "$log"
    cmp "${reference[@]}" "$out/$tool/big.bin" || { echo "$tool: output differs"; exit 1; }
    rm -rf "$out/$tool"
  done
done
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
for tool in aria2c torrentget; do
  wall=$(grep "^$tool " "$log" | awk '{print $2}' | median)
  cpu=$(grep "^$tool " "$log" | awk '{print $3+$4}' | median)
  peak=$(grep "^$tool " "$log" | awk '{print $5/1024}' | median)
  seed=$(grep "^$tool " "$log" | awk '{print $6}' | median)
  echo "$tool median: wall $wall s, cpu $cpu s, peak $peak MiB, seeder cpu $seed s"
done
# Wall and cpu ratios pair by pair (run i of torrentget over run i of aria2c).
paste <(grep '^aria2c ' "$log") <(grep '^torrentget ' "$log") |
  awk '{w = $8 / $2; c = ($9 + $10) / ($3 + $4); printf "pair %d: wall %.2fx, cpu %.2fx\n", NR, w, c}'
