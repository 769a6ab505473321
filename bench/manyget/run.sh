#!/bin/bash
# N links to 4 KiB files on a loopback nginx: alternates `aria2c -i LIST -j 16` and engineget (the whole
# engine over a fresh data folder each run), RUNS times each, checks every file of both against the
# server's, and prints each run, the medians of wall time, CPU time (user + system) and peak memory, and
# the engine's ratios to aria2c's.
# SYNC=1: aria2c's files are flushed too (`sync -f`, one syncfs), as engineget flushes finished downloads.
# Usage: [ENGINEGET=path] [PIN=cpus] [SERVER_PIN=cpus] [SYNC=1] run.sh N [RUNS] [DIR]
set -euo pipefail
n=$1; runs=${2:-3}; dir=${3:-/tmp/manyget-$n}
engineget=${ENGINEGET:-$(dirname "$0")/../../build/bin/engineget}
pin=(); server_pin=()
if [ -n "${PIN:-}" ]; then pin=(taskset -c "$PIN"); fi
if [ -n "${SERVER_PIN:-}" ]; then server_pin=(taskset -c "$SERVER_PIN"); fi

mkdir -p "$dir/www" "$dir/tmp"
if [ "$(find "$dir/www" -type f | wc -l)" != "$n" ]; then
  rm -rf "$dir/www"; mkdir -p "$dir/www"
  head -c $((n * 4096)) /dev/urandom | (cd "$dir/www" && split -b 4096 -a 6 -d --additional-suffix=.bin - f)
fi
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$dir/nginx.conf" <<CONF
worker_processes 2;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 1024; }
http {
  access_log off; default_type application/octet-stream; sendfile on; tcp_nopush on; keepalive_requests 1000000;
  client_body_temp_path $dir/tmp; proxy_temp_path $dir/tmp; fastcgi_temp_path $dir/tmp;
  uwsgi_temp_path $dir/tmp; scgi_temp_path $dir/tmp;
  server { listen 127.0.0.1:$port; root $dir/www; }
}
CONF
"${server_pin[@]}" nginx -c "$dir/nginx.conf"
trap 'nginx -c "$dir/nginx.conf" -s stop' EXIT
(cd "$dir/www" && ls) | sed "s|^|http://127.0.0.1:$port/|" > "$dir/list.txt"

log=$(mktemp)
for i in $(seq "$runs"); do
  for tool in aria2c engineget; do
    rm -rf "$dir/out" "$dir/data"
    mkdir -p "$dir/out"
    if [ $tool = aria2c ]; then
      cmd=(aria2c -q -i "$dir/list.txt" -j 16 -d "$dir/out" --allow-overwrite=true)
      if [ -n "${SYNC:-}" ]; then cmd=(sh -c '"$@" && sync -f "$0"' "$dir/out" "${cmd[@]}"); fi
    else
      cmd=("$engineget" --list "$dir/list.txt" "$dir/data" "$dir/out")
    fi
    sync
    "${pin[@]}" /usr/bin/time -f "$tool %e %U %S %M" -o "$log.one" "${cmd[@]}" > /dev/null
    tee -a "$log" < "$log.one"
    diff -rq "$dir/www" "$dir/out" > /dev/null || { echo "$tool: the files differ from the server's"; exit 1; }
  done
done
rm -rf "$dir/out" "$dir/data"
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
declare -A wall cpu peak
for tool in aria2c engineget; do
  wall[$tool]=$(grep "^$tool " "$log" | awk '{print $2}' | median)
  cpu[$tool]=$(grep "^$tool " "$log" | awk '{print $3+$4}' | median)
  peak[$tool]=$(grep "^$tool " "$log" | awk '{printf "%.1f\n", $5/1024}' | median)
  echo "$tool median ($n links): wall ${wall[$tool]} s, cpu ${cpu[$tool]} s, peak ${peak[$tool]} MiB"
done
awk -v w="${wall[engineget]}" -v W="${wall[aria2c]}" -v c="${cpu[engineget]}" -v C="${cpu[aria2c]}" \
  -v p="${peak[engineget]}" -v P="${peak[aria2c]}" \
  'BEGIN {printf "engineget / aria2c: wall %.2fx, cpu %.2fx, peak %.2fx\n", w/W, c/C, p/P}'
rm -f "$log" "$log.one"
