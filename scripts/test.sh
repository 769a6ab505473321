#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cd build
# Most tests wait (on servers, processes, windows): half again as many as
# there are processors keeps them busy.
jobs=$(( $(nproc) * 3 / 2 ))
[ "$jobs" -ge 2 ] || jobs=2
ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
