#!/usr/bin/env bash
# Installs what is missing, builds, and starts vlt.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ -x build/bin/vlt ]; then
  exec build/bin/vlt "$@"
fi
echo "vlt is not built yet: the libraries are in build/bin, their tests run with scripts/test.sh"
