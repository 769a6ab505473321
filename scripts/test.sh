#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
# The suite's own temporary and runtime folders: the last test (suite_leftovers)
# fails when a test left anything in them.
# No "vlt" in its name: vlt writes its torrent and magnet entries for no home
# whose path holds that name (tst_vltmanifests then waits in vain).
suite="$(mktemp -d "${TMPDIR:-/tmp}/suite.XXXXXX")"
trap 'rm -rf "$suite"' EXIT
# Others may pass through the temporary folder, never list or write it: the
# tests that run a program as a second user (nobody) hand it a folder there.
chmod 0711 "$suite"
mkdir -m 0711 "$suite/tmp"
mkdir -m 0700 "$suite/runtime"
export TMPDIR="$suite/tmp" XDG_RUNTIME_DIR="$suite/runtime"
export VLT_SUITE_TMPDIR="$TMPDIR" VLT_SUITE_RUNTIME_DIR="$XDG_RUNTIME_DIR"
cd build
# Most tests wait (on servers, processes, windows): half again as many as
# there are processors keeps them busy.
jobs=$(( $(nproc) * 3 / 2 ))
[ "$jobs" -ge 2 ] || jobs=2
ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
