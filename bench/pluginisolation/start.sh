#!/bin/bash
# One start of the real vlt over a fresh home with N installed plug-ins whose
# file loops forever when it loads (the call bound set to 60 s, so that none
# ends during the start), under xvfb-run in a D-Bus session of its own; prints
# the start's figures (bench/startup/measure.py: ready_ms is the wait for
# "all modules started").
# Usage: [VLT=path] start.sh DIR N
set -euo pipefail
dir=$(realpath -m "$1"); n=$2
here=$(cd "$(dirname "$0")" && pwd)
vlt=$(realpath "${VLT:-$here/../../build/bin/vlt}")
home=$dir/home-$n
rm -rf "$home"
data=$home/data/Ombrix/Veltrane
mkdir -p "$data/plugins" "$home/Incoming"
printf '[General]\npluginsCallBoundMs=60000\n' > "$data/settings.ini"
for i in $(seq 1 "$n"); do
  p=$data/plugins/loop-$i
  mkdir -p "$p"
  printf '{"uuid":"loop-%s","name":"Loop %s","version":"1.0","mediaParser":true,"scripts":["parser.js"],"targetApiVersion":6}\n' "$i" "$i" > "$p/manifest.json"
  printf 'for (;;) {}\nvar msParser = {};\n' > "$p/parser.js"
done
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" python3 "$here/../startup/measure.py" "$vlt" "$home"
