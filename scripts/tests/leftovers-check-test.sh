#!/usr/bin/env bash
# The leftovers check as ctest runs it: a scratch test list in which one test
# leaves a file (the check fails and names it) and one leaves nothing.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0

# A hand-written test list: no configure step needed.
mkdir -p "$scratch/tests"
cat > "$scratch/tests/CTestTestfile.cmake" <<LIST
add_test(leaves_a_file "bash" "-c" "touch \"\\\$TMPDIR/left-behind\"; mkdir \"\\\$XDG_RUNTIME_DIR/runtime-root\"")
set_tests_properties(leaves_a_file PROPERTIES FIXTURES_REQUIRED vlt_suite)
add_test(leaves_nothing "bash" "-c" "f=\\\$(mktemp); rm \"\\\$f\"")
set_tests_properties(leaves_nothing PROPERTIES FIXTURES_REQUIRED vlt_suite)
add_test(suite_leftovers "bash" "$root/scripts/tests/leftovers-check.sh")
set_tests_properties(suite_leftovers PROPERTIES FIXTURES_CLEANUP vlt_suite)
LIST

run() {
  local name="$1"
  rm -rf "$scratch/tmp" "$scratch/run"
  mkdir -m 0700 "$scratch/tmp" "$scratch/run"
  env TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/run" VLT_SUITE_TMPDIR="$scratch/tmp" \
    VLT_SUITE_RUNTIME_DIR="$scratch/run" ctest --test-dir "$scratch/tests" -R "^$name\$" --output-on-failure \
    >"$scratch/out" 2>&1
}

check() {
  if eval "$2"; then
    echo "ok: $1"
  else
    echo "FAIL: $1"
    sed 's/^/  | /' "$scratch/out"
    failed=1
  fi
}

run leaves_a_file
code=$?
check "a file left fails the run" '[ "$code" -ne 0 ]'
check "the check ran last, after the test chosen alone" 'grep -q "suite_leftovers" "$scratch/out"'
check "the check names what was left in each folder" \
  'grep -q "left in TMPDIR" "$scratch/out" && grep -q "  left-behind" "$scratch/out" && grep -q "left in XDG_RUNTIME_DIR" "$scratch/out" && grep -q "  runtime-root" "$scratch/out"'

run leaves_nothing
code=$?
check "a test that cleans up passes" '[ "$code" -eq 0 ]'

exit "$failed"
