#!/bin/bash
# Starts the real vlt N times over data folders of 0, 10,000 and 100,000
# downloads (enginestart generate, once each), under xvfb-run in a D-Bus
# session of its own, each run over a fresh copy of the folder (written to the
# disk before the start, as a user's library at rest is); the first run
# of each size has empty caches (a first start), later ones the caches the run
# before left. Prints each run and the medians.
# Each size is measured over two libraries: "gone", the generated one, whose
# files vlt finds missing at every run as at a user's first start after they
# went, and "seen", the same library after one start of vlt over it (the
# "missing since" rows and the day's backup stored), a user's next start.
# LIBRARIES ("gone seen") picks them.
# IDLE=SECONDS adds the idle figures to the last run of each size, over
# IDLE_WINDOWS (1) spans of that length one after the other, with each thread
# that woke in a span (its wake-ups a second and processor time).
# Usage: [VLT=path] [ENGINESTART=path] [SIZES="0 10000 100000"] [LIBRARIES="gone seen"] [IDLE=60] [IDLE_WINDOWS=1]
#        run.sh DIR [N]
set -euo pipefail
dir=$(realpath -m "$1"); n=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
bin_dir=$here/../../build/bin
vlt=$(realpath "${VLT:-$bin_dir/vlt}")
enginestart=${ENGINESTART:-$bin_dir/enginestart}
sizes=${SIZES:-0 10000 100000}
libraries=${LIBRARIES:-gone seen}
log=$dir/runs.txt
mkdir -p "$dir"; : > "$log"
start() { # HOME IDLE: one start of vlt, its figures on stdout
  dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
    python3 "$here/measure.py" "$vlt" "$1" "$2" "${IDLE_WINDOWS:-1}" 2> "$dir/stderr-$size.txt"
}
for size in $sizes; do
  template=$dir/template-$size/data/Ombrix/Veltrane
  mkdir -p "$template"
  if [ "$size" != 0 ] && [ ! -f "$template/db.sqlite" ]; then
    "$enginestart" generate "$template/db.sqlite" "$size" > /dev/null
    python3 "$(dirname "$0")/../support/keep-missing-files.py" "$template/db.sqlite"
  fi
  seen=$dir/template-$size-seen
  if [[ " $libraries " == *" seen "* ]] && [ ! -d "$seen" ]; then
    # Long enough after ready for the check of the missing files to store its rows.
    rm -rf "$seen.tmp"; mkdir -p "$seen.tmp"; cp -r "$dir/template-$size/data" "$seen.tmp/"
    start "$seen.tmp" 30 > /dev/null || { echo "size $size: the start over the seen library failed:"; tail -5 "$dir/stderr-$size.txt"; exit 1; }
    if [ "$size" != 0 ]; then
      stored=$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("select count(*) from downloadsWithMissingFilesStats").fetchone()[0])' "$seen.tmp/data/Ombrix/Veltrane/db.sqlite")
      [ "$stored" = "$size" ] || { echo "size $size: the seen library stored $stored missing rows, not $size"; exit 1; }
    fi
    rm -rf "$seen.tmp/data/Ombrix/Veltrane/logs"
    mv "$seen.tmp" "$seen"
  fi
  for library in $libraries; do
    source=$dir/template-$size; [ "$library" = seen ] && source=$seen
    caches=$dir/cache-$size-$library
    rm -rf "$caches"
    for i in $(seq "$n"); do
      home=$dir/run-$size
      rm -rf "$home"; mkdir -p "$home"
      cp -r "$source/data" "$home/"
      # Unwritten, the copy's pages would reach the disk at vlt's first commit.
      find "$home/data" -type f -exec sync {} +
      [ -d "$caches" ] && cp -r "$caches" "$home/cache"
      idle=0; [ "$i" = "$n" ] && idle=${IDLE:-0}
      out=$(start "$home" "$idle") || { echo "size $size, $library, run $i failed:"; tail -5 "$dir/stderr-$size.txt"; exit 1; }
      rm -rf "$caches"; [ -d "$home/cache" ] && cp -r "$home/cache" "$caches"
      kind=warm; [ "$i" = 1 ] && kind=cold
      echo "$out" | sed "s/^/$size $library $kind /" | tee -a "$log"
    done
  done
done
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
for size in $sizes; do
  for library in $libraries; do
    for kind in cold warm; do
      for figure in first_frame_ms first_page_ms ready_ms rss_kib; do
        values=$(awk -v s="$size" -v l="$library" -v k="$kind" -v f="$figure" \
          '$1 == s && $2 == l && $3 == k && $4 == f {print $5}' "$log")
        [ -n "$values" ] && echo "$size $library $kind $figure median $(echo "$values" | median)"
      done
    done
    awk -v s="$size" -v l="$library" '$1 == s && $2 == l && $4 ~ /^(idle|tail)_/ {print $1, $2, $4, $5, $6}' "$log"
  done
done
