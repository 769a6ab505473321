#!/bin/bash
# Writes a database of COUNT (100,000) downloads once (enginestart generate, their
# files not on disk and their removal turned off, as for uilist), then starts
# the whole engine over a fresh copy of it N times (engineidle) and prints its
# idle processor time and wake-ups, with none running, over WINDOWS spans of IDLE
# seconds one after the other, from 5 s after its start.
# Usage: [ENGINEIDLE=path] [ENGINESTART=path] [IDLE=30] [WINDOWS=2] [COUNT=100000] run.sh DIR [N]
set -euo pipefail
dir=$(realpath -m "$1"); n=${2:-1}
bin_dir=$(dirname "$0")/../../build/bin
engineidle=${ENGINEIDLE:-$bin_dir/engineidle}
enginestart=${ENGINESTART:-$bin_dir/enginestart}
seconds=${IDLE:-30}
count=${COUNT:-100000}
template=$dir/template-$count/db.sqlite
mkdir -p "$(dirname "$template")"
if [ ! -f "$template" ]; then
  "$enginestart" generate "$template" "$count" > /dev/null
  python3 "$(dirname "$0")/../support/keep-missing-files.py" "$template"
fi
for i in $(seq "$n"); do
  data=$dir/run/Veltrane
  rm -rf "$dir/run"; mkdir -p "$data"
  cp "$template" "$data/"
  "$engineidle" "$data" "$seconds" "${WINDOWS:-2}" | sed "s/^/$count run $i: /"
done
