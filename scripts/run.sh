#!/usr/bin/env bash
# Installs what is missing, builds, and starts vlt.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ ! -x build/bin/vlt ]; then
  echo "build/bin/vlt was not built; see the build output above" >&2
  exit 1
fi
exec build/bin/vlt "$@"
