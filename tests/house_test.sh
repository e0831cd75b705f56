#!/usr/bin/env bash
# The includes of src/ run one way: main -> run -> {resort, master, report} -> board
# -> the platform {io, console}. A stage never includes the run nor another
# stage, the board layer neither of them, and the platform
# knows nothing of the board (console may use io's interrupt flag). Each
# #include "part/..." of a file under src/part/ is checked against that.
#
# Usage: house_test.sh SOURCE_DIR
set -euo pipefail
src=${1:?usage: house_test.sh SOURCE_DIR}/src

# What each part may include besides itself.
declare -A allowed=(
  [io]=""
  [console]="io"
  [board]="io console"
  [resort]="board io console"
  [master]="board io console"
  [report]="board io console"
  [run]="resort master report board io console"
)

failures=0
checked=0
while IFS= read -r file; do
  rel=${file#"$src"/}
  part=${rel%%/*}
  if [ "$rel" = main.cpp ]; then
    permitted="run"
  elif [ -n "${allowed[$part]+set}" ]; then
    permitted="$part ${allowed[$part]}"
  else
    echo "house: $rel lies in no known part of the house" >&2
    failures=$((failures + 1))
    continue
  fi
  while IFS= read -r target; do
    checked=$((checked + 1))
    to=${target%%/*}
    case " $permitted " in
      *" $to "*) ;;
      *) echo "house: $rel includes $target: $part may not include $to" >&2
         failures=$((failures + 1)) ;;
    esac
  done < <(sed -n 's/^#include "\([^"]*\/[^"]*\)".*/\1/p' "$file")
done < <(find "$src" -name '*.h' -o -name '*.cpp' | LC_ALL=C sort)

if [ "$checked" -eq 0 ]; then
  echo "house: no include was checked under $src" >&2
  exit 1
fi
if [ "$failures" -gt 0 ]; then
  echo "house: $failures include(s) run against the house" >&2
  exit 1
fi
echo "house: $checked includes run one way"
