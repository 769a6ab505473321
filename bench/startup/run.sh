#!/bin/bash
# Starts the real vlt N times over data folders of 0, 10,000 and 100,000
# downloads (enginestart generate, once each), under xvfb-run in a D-Bus
# session of its own, each run over a fresh copy of the folder (written to the
# disk before the start, as a user's library at rest is); the first run
# of each size has empty caches (a first start), later ones the caches the run
# before left. Prints each run and the medians.
# IDLE=SECONDS adds the idle figures to the last run of each size, over
# IDLE_WINDOWS (1) spans of that length one after the other.
# Usage: [VLT=path] [ENGINESTART=path] [SIZES="0 10000 100000"] [IDLE=60] [IDLE_WINDOWS=1] run.sh DIR [N]
set -euo pipefail
dir=$(realpath -m "$1"); n=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
bin_dir=$here/../../build/bin
vlt=$(realpath "${VLT:-$bin_dir/vlt}")
enginestart=${ENGINESTART:-$bin_dir/enginestart}
sizes=${SIZES:-0 10000 100000}
log=$dir/runs.txt
mkdir -p "$dir"; : > "$log"
for size in $sizes; do
  template=$dir/template-$size/data/Ombrix/Veltrane
  mkdir -p "$template"
  if [ "$size" != 0 ] && [ ! -f "$template/db.sqlite" ]; then
    "$enginestart" generate "$template/db.sqlite" "$size" > /dev/null
    python3 "$(dirname "$0")/../support/keep-missing-files.py" "$template/db.sqlite"
  fi
  caches=$dir/cache-$size
  rm -rf "$caches"
  for i in $(seq "$n"); do
    home=$dir/run-$size
    rm -rf "$home"; mkdir -p "$home/data/Ombrix"
    cp -r "$dir/template-$size/data/Ombrix/Veltrane" "$home/data/Ombrix/"
    # Unwritten, the copy's pages would reach the disk at vlt's first commit.
    find "$home/data/Ombrix/Veltrane" -type f -exec sync {} +
    [ -d "$caches" ] && cp -r "$caches" "$home/cache"
    idle=0; [ "$i" = "$n" ] && idle=${IDLE:-0}
    out=$(dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
      python3 "$here/measure.py" "$vlt" "$home" "$idle" "${IDLE_WINDOWS:-1}" 2> "$dir/stderr-$size.txt") || {
      echo "size $size, run $i failed:"; tail -5 "$dir/stderr-$size.txt"; exit 1; }
    rm -rf "$caches"; [ -d "$home/cache" ] && cp -r "$home/cache" "$caches"
    kind=warm; [ "$i" = 1 ] && kind=cold
    echo "$out" | sed "s/^/$size $kind /" | tee -a "$log"
  done
done
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
for size in $sizes; do
  for kind in cold warm; do
    for figure in first_frame_ms first_page_ms ready_ms rss_kib; do
      values=$(awk -v s="$size" -v k="$kind" -v f="$figure" '$1 == s && $2 == k && $3 == f {print $4}' "$log")
      [ -n "$values" ] && echo "$size $kind $figure median $(echo "$values" | median)"
    done
  done
  awk -v s="$size" '$1 == s && $3 ~ /^idle_/ {print $1, $3, $4}' "$log"
done
