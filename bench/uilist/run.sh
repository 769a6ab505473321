#!/bin/bash
# Writes the database of 100,000 downloads once (enginestart generate: the
# downloads table layer), then runs uilistbench N times per interface version,
# alternating 1 and 2, each over a fresh copy of the data folder on a display
# of its own; prints each run and the medians. The first run of each version
# starts with empty caches (QML's compiled files, the GL driver's shaders), as
# on a first start; each later run gets the caches the run before left, as on
# every later start.
# Each run has a D-Bus session of its own, as on a desktop: without one, Qt's
# first call to the session bus starts dbus-launch and waits for it.
# Usage: [UILISTBENCH=path] [ENGINESTART=path] run.sh DIR [N]
set -euo pipefail
dir=$(realpath -m "$1"); n=${2:-5}
bin_dir=$(dirname "$0")/../../build/bin
bench=${UILISTBENCH:-$bin_dir/uilistbench}
enginestart=${ENGINESTART:-$bin_dir/enginestart}
template=$dir/template/data/Ombrix/Veltrane
mkdir -p "$template"
[ -f "$template/db.sqlite" ] || "$enginestart" generate "$template/db.sqlite"
log=$dir/runs.txt
: > "$log"
for i in $(seq "$n"); do
  for version in 1 2; do
    home=$dir/run-$version
    rm -rf "$home"
    mkdir -p "$home/data/Ombrix/Veltrane"
    cp "$template/db.sqlite" "$home/data/Ombrix/Veltrane/"
    python3 "$(dirname "$0")/../support/keep-missing-files.py" "$home/data/Ombrix/Veltrane/db.sqlite"
    printf '[General]\nuiVersion=%s\n' "$version" > "$home/data/Ombrix/Veltrane/settings.ini"
    caches=$dir/cache-$version
    [ "$i" = 1 ] && rm -rf "$caches"
    [ -d "$caches" ] && cp -r "$caches" "$home/cache"
    out=$(dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb VLT_BIN_DIR="$(realpath "$(dirname "$bench")")" \
      "$bench" "$home" "$version" 2> "$dir/stderr-$version.txt") || {
      echo "run $i, version $version failed:"; tail -5 "$dir/stderr-$version.txt"; exit 1; }
    # Each start gets the caches the one before left: Mesa's llvmpipe adds a shader variant in a later start.
    rm -rf "$caches"; cp -r "$home/cache" "$caches"
    [ "$i" = 1 ] && out=$(echo "$out" | sed 's/^first_page_\(\S*\)ms /first_page_cold_\1ms /')
    echo "$out" | sed "s/^/v$version /" | tee -a "$log"
  done
done
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
for version in 1 2; do
  for figure in ready_after_start_ms first_page_cold_ms first_page_cold_main_cpu_ms first_page_ms first_page_frame first_page_main_cpu_ms first_page_render_cpu_ms page_down_median_ms page_down_p95_ms page_down_max_ms end_ms add_one_ms; do
    echo "v$version $figure median $(awk -v v="v$version" -v f="$figure" '$1 == v && $2 == f {print $3}' "$log" | median)"
  done
done
