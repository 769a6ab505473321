#!/bin/bash
# Screenshots of the real vlt on an X display of its own: the waiting page (a
# start that waits for a remote application that never answers) and the empty
# downloads page (a first start). Fails when vlt does not show its window or
# when its output or log names a file of the QML shell (a QML warning).
# Usage: scripts/ui-screenshots.sh [VLT] [ARTIFACTS_DIR]
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
vlt=${1:-$here/build/bin/vlt}
artifacts=${2:-$here/build/artifacts/ui}
vlt=$(realpath "$vlt")
mkdir -p "$artifacts"
artifacts=$(realpath "$artifacts")

if [ -z "${VLT_SCREENSHOTS_DISPLAY:-}" ]; then
  for tool in xvfb-run import xdotool; do
    command -v $tool >/dev/null || { echo "ui-screenshots: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
  done
  # -noreset: between the two vlt starts the server has no client, and a
  # server resetting then refuses the next one.
  exec xvfb-run -a -s "-screen 0 1280x800x24 -noreset" env VLT_SCREENSHOTS_DISPLAY=1 "$0" "$vlt" "$artifacts"
fi

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

current=
fail() {
  echo "ui-screenshots: $*"
  # The shell's own warnings say most about a window that never came or never went.
  [ -n "$current" ] && log_of "$current" | grep -F 'qrc:/qml_ui/' | sed 's/^/  /'
  exit 1
}

# One user's first start in a folder of its own; $1 names the run, the rest
# are lines for its settings.ini.
start_vlt() {
  local name=$1
  shift
  current=$name
  local home=$work/$name
  mkdir -p "$home/run" "$home/data/Ombrix/Veltrane"
  chmod 700 "$home/run"
  # The maker's services stay out of reach: a closed loopback port.
  printf '%s\n' '[General]' 'servicesBaseUrl=http://127.0.0.1:9/' "$@" > "$home/data/Ombrix/Veltrane/settings.ini"
  HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config \
    XDG_CACHE_HOME=$home/cache QT_QPA_PLATFORM=xcb \
    "$vlt" > "$home/output.txt" 2>&1 &
  pid=$!
}

log_of() {
  cat "$work/$1/output.txt" 2>/dev/null
  find "$work/$1/data/Ombrix/Veltrane/logs" -type f -name '*.txt' -exec cat {} + 2>/dev/null
}

# Waits (at most $2 s) until vlt shows a window titled "Veltrane…".
wait_for_window() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || fail "vlt ($1) ended before it showed its window:
$(log_of "$1" | tail -20)"
    xdotool search --onlyvisible --name '^Veltrane' >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "vlt ($1) showed no window within $2 s"
}

wait_for_log_line() {
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    log_of "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  fail "vlt ($1) logged no \"$2\" within $3 s"
}

shoot() {
  # A few frames after the page changed.
  sleep "${VLT_SCREENSHOTS_SETTLE:-1.5}"
  import -window root "$artifacts/$1.png" || fail "import could not grab $1"
  echo "ui-screenshots: $artifacts/$1.png"
}

stop_vlt() {
  kill -TERM "$pid"
  local i
  for ((i = 0; i < 300; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    pid=
    fail "vlt ($1) did not end within 30 s of SIGTERM"
  fi
  wait "$pid"
  local code=$?
  pid=
  local warnings
  warnings=$(log_of "$1" | grep -F 'qrc:/qml_ui/')
  [ -z "$warnings" ] || { current=; fail "QML warnings of vlt ($1):
$warnings"; }
  [ $code -eq 0 ] || fail "vlt ($1) ended with code $code"
}

# The frontend of a remote application that never answers stays not ready.
# A shell that failed to load shows only the failure box.
check_loaded() {
  log_of "$1" | grep -qF 'QML load failure' && fail "vlt ($1) could not load its QML"
  return 0
}

start_vlt waiting 'forceConnectRemoteAppId=ui-screenshots-nowhere'
wait_for_window waiting 60
check_loaded waiting
shoot vlt-waiting-page
stop_vlt waiting

start_vlt downloads
wait_for_window downloads 60
wait_for_log_line downloads '[AppModule]: all modules started' 60
check_loaded downloads
shoot vlt-downloads-page-empty
stop_vlt downloads
echo "ui-screenshots: passed"
