#!/bin/bash
# Alternates ffmpeg's own HLS reader (`ffmpeg -i URL -c copy OUT`) and engineget (the whole engine with
# libdownloadshls.so beside it, a fresh data folder each run) on one playlist URL, N times each; checks that
# both outputs probe to the same streams and duration and prints the medians of wall time, CPU time
# (user + system) and peak memory.
# Usage: [ENGINEGET=path] [PIN=cpus] run.sh URL OUTDIR [N]
set -euo pipefail
url=$1; out=$2; n=${3:-5}
engineget=${ENGINEGET:-$(dirname "$0")/../../build/bin/engineget}
[ -e "$(dirname "$engineget")/libdownloadshls.so" ] || { echo "libdownloadshls.so is not beside engineget"; exit 1; }
pin=()
if [ -n "${PIN:-}" ]; then pin=(taskset -c "$PIN"); fi
mkdir -p "$out"
log=$(mktemp)
probe() { ffprobe -v error -show_entries stream=codec_type:format=duration -of csv=p=0 "$1" | sort; }
for i in $(seq "$n"); do
  for tool in ffmpeg engineget; do
    if [ $tool = ffmpeg ]; then
      rm -f "$out/ffmpeg.mp4"
      cmd=(ffmpeg -v error -y -i "$url" -c copy "$out/ffmpeg.mp4")
    else
      rm -rf "$out/engineget" "$out/enginedata"
      cmd=("$engineget" --add "$out/enginedata" "$out/engineget" "$url")
    fi
    sync
    "${pin[@]}" /usr/bin/time -f "$tool %e %U %S %M" -o "$log.one" "${cmd[@]}" > /dev/null
    cat "$log.one" | tee -a "$log"
  done
  got=$(find "$out/engineget" -maxdepth 1 -type f | head -1)
  [ -n "$got" ] || { echo "engineget wrote no file"; exit 1; }
  # Durations may differ in the last digits between muxers: compare to a tenth of a second.
  a=$(probe "$out/ffmpeg.mp4" | awk -F, '/^[0-9.]+$/ {printf "%.1f\n", $1; next} {print}')
  b=$(probe "$got" | awk -F, '/^[0-9.]+$/ {printf "%.1f\n", $1; next} {print}')
  [ "$a" = "$b" ] || { echo "outputs differ: [$a] [$b]"; exit 1; }
done
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
for tool in ffmpeg engineget; do
  wall=$(grep "^$tool " "$log" | awk '{print $2}' | median)
  cpu=$(grep "^$tool " "$log" | awk '{print $3+$4}' | median)
  peak=$(grep "^$tool " "$log" | awk '{print $5/1024}' | median)
  echo "$tool median: wall $wall s, cpu $cpu s, peak $peak MiB"
done
rm -f "$log" "$log.one"
