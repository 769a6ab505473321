#!/usr/bin/env bash
# CI's sanitized step: the test programs of .ci/sanitized-programs (the engine,
# IPC, database and downloads modules) built with AddressSanitizer and
# UndefinedBehaviorSanitizer into a folder of their own, and their tests run there.
#   scripts/ci-sanitized.sh [ctest args...]
# VLT_SANITIZE_BUILD_DIR picks the folder (default build-asan-ci).
set -euo pipefail
cd "$(dirname "$0")/.."
programs=$(grep -v '^#' .ci/sanitized-programs | tr '\n' ' ')
export VLT_SANITIZE_BUILD_DIR=${VLT_SANITIZE_BUILD_DIR:-build-asan-ci}
export VLT_SANITIZE_TARGETS=$programs VLT_SANITIZE_TARGETS_TESTS=1
exec bash scripts/sanitize.sh address "$@"
