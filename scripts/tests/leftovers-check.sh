#!/usr/bin/env bash
# The suite's last test: what the tests left in the temporary and runtime
# folders that scripts/test.sh gave them. Run by ctest elsewhere, with no such
# folders named, it has nothing to look at.
set -uo pipefail

if [ -z "${VLT_SUITE_TMPDIR:-}" ] && [ -z "${VLT_SUITE_RUNTIME_DIR:-}" ]; then
  echo "no suite folders named (scripts/test.sh names them): nothing checked"
  exit 0
fi

left=0
for pair in "TMPDIR:${VLT_SUITE_TMPDIR:-}" "XDG_RUNTIME_DIR:${VLT_SUITE_RUNTIME_DIR:-}"; do
  name="${pair%%:*}"
  dir="${pair#*:}"
  [ -n "$dir" ] || continue
  if [ ! -d "$dir" ]; then
    echo "FAIL: $name $dir is gone"
    left=1
    continue
  fi
  # The programs' crash-dump folder ("vltcrashes-<uid>", made at their start
  # and kept for later dumps) counts only when a dump is in it.
  entries="$(find "$dir" -mindepth 1 -maxdepth 1 ! \( -name 'vltcrashes-*' -type d -empty \) -printf '%f\n' |
    LC_ALL=C sort)"
  if [ -n "$entries" ]; then
    echo "FAIL: left in $name ($dir):"
    while IFS= read -r entry; do
      echo "  $entry"
    done <<<"$entries"
    left=1
  fi
done
[ "$left" -eq 0 ] && echo "nothing left in the suite's folders"
exit "$left"
