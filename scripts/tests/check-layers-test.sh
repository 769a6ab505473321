#!/usr/bin/env bash
# scripts/check-layers.sh on the tree as it is, then on scratch copies of it
# that each add one fault (or one case that must stay allowed).
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
check="$root/scripts/check-layers.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0

report() {
  if [ "$1" = ok ]; then
    passed=$((passed + 1))
    echo "PASS: $2"
  else
    failed=$((failed + 1))
    echo "FAIL: $2"
    printf '%s\n' "$3" | sed 's/^/    /'
  fi
}

# A fresh copy of what the check reads. Hard links where they can be made:
# files are only ever added or replaced whole, never written through a link.
fresh_copy() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree"
  local part
  for part in CMakeLists.txt src bench tests; do
    [ -e "$root/$part" ] || continue
    cp -al "$root/$part" "$scratch/tree/" 2>/dev/null || cp -r "$root/$part" "$scratch/tree/"
  done
}

# put FILE TEXT: FILE in the copy holds TEXT (a replaced file keeps no link).
put() {
  rm -f "$scratch/tree/$1"
  mkdir -p "$(dirname "$scratch/tree/$1")"
  printf '%b' "$2" > "$scratch/tree/$1"
}

# append FILE TEXT: the copy's FILE with TEXT after its own lines.
append() {
  local old
  old="$(cat "$scratch/tree/$1")"
  put "$1" "$old\n$2"
}

# expect NAME STATUS [TEXT...]: the check's exit status and lines of its output.
expect() {
  local name="$1" status="$2"
  shift 2
  local out code
  out="$(bash "$check" --root "$scratch/tree" 2>&1)"
  code=$?
  if [ "$code" != "$status" ]; then
    report fail "$name" "exit $code, wanted $status:
$out"
    return
  fi
  local text
  for text in "$@"; do
    if ! grep -qF -- "$text" <<<"$out"; then
      report fail "$name" "no line with: $text
$out"
      return
    fi
  done
  report ok "$name"
}

start=$(date +%s%N)
out="$(bash "$check" 2>&1)"
code=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
if [ "$code" = 0 ]; then
  report ok "the tree keeps its layers (${ms} ms)"
else
  report fail "the tree keeps its layers" "$out"
fi

# name | file | content | exit | output that must show
fresh_copy
put src/dmcore/engine/layerprobe.cpp '// probe\n#include "core/appcustomprotocolurltranslator.h"\n'
expect "the engine including the user interface" 1 \
  'src/dmcore/engine/layerprobe.cpp:2: "core/appcustomprotocolurltranslator.h" (src/ui/core/appcustomprotocolurltranslator.h)' \
  'up to src/ui (programs)'

fresh_copy
put src/browserhost/layerprobe.cpp '#include "appmodule/appmodule.h"\n'
expect "one program including another" 1 'src/browserhost/layerprobe.cpp:1:' 'sideways to src/ui (programs)'

fresh_copy
put src/downloadsweb/layerprobe.cpp '\n\n#include "engine/dmcoremodule.h"\n'
expect "a module library including the engine" 1 'src/downloadsweb/layerprobe.cpp:3:' 'sideways to src/dmcore'

fresh_copy
put src/common/core/layerprobe.cpp '#include "appenginehost.h"\n'
put src/common/remote/layerprobe.cpp '#include "appenginehost.h"\n'
expect "the application core including another application library" 1 \
  'src/common/core/layerprobe.cpp:1: "appenginehost.h"' 'sideways to src/common/enginehost'
if grep -q 'src/common/remote/layerprobe.cpp' <<<"$(bash "$check" --root "$scratch/tree" 2>&1)"; then
  report fail "the other application libraries see each other" "src/common/remote/layerprobe.cpp reported"
else
  report ok "the other application libraries see each other"
fi

fresh_copy
put src/dmcore/engine/layerprobe.cpp '#include "appnetworkcore.h"\n'
put src/dmcore/engine/appnetworkcore.h '#pragma once\n'
expect "the including file's own folder comes first" 0

fresh_copy
put src/dmcore/layerprobe.h '#pragma once\n'
put src/omxcl/layerprobe.h '#pragma once\n'
put src/dmcore/tuners/layerprobe.cpp '#include "layerprobe.h"\n'
expect "one name under two include roots" 1 \
  'src/dmcore/tuners/layerprobe.cpp:1: "layerprobe.h" is ambiguous: src/dmcore/layerprobe.h, src/omxcl/layerprobe.h'

fresh_copy
append src/dmcore/CMakeLists.txt 'target_link_libraries(dmcore PUBLIC commoncore)\n'
line=$(wc -l < "$scratch/tree/src/dmcore/CMakeLists.txt")
expect "the engine linking the application core" 1 \
  "src/dmcore/CMakeLists.txt:$line: dmcore links commoncore, from src/dmcore (module libraries and engine) up to src/common/core"

fresh_copy
append src/dmcore/tests/CMakeLists.txt 'vlt_add_test(NAME tst_layerprobe SOURCES tst_layerprobe.cpp LIBS dmcore DEPENDS vlt)\n'
expect "an engine test that needs vlt built" 1 'tst_layerprobe depends on vlt' 'outside if(VLT_BUILD_PROGRAMS)'

fresh_copy
append src/dmcore/tests/CMakeLists.txt 'if(VLT_BUILD_PROGRAMS)\n  vlt_add_test(NAME tst_layerprobe SOURCES tst_layerprobe.cpp LIBS dmcore DEPENDS vlt)\nendif()\n'
expect "the same test built only with the programs" 0

fresh_copy
put src/omxcl/qt/layerprobe.cpp '#include "testdownload.h"\n'
expect "the class library outside its tests including the probe module" 1 \
  'src/omxcl/qt/layerprobe.cpp:1: "testdownload.h"' 'up to src/omxcl/inet/qt/download/downloadsprobe'

fresh_copy
put src/newlayer/layerprobe.cpp '#include "engine/dmcoremodule.h"\n'
expect "a folder of src/ with no layer" 1 'src/newlayer: no layer'

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
