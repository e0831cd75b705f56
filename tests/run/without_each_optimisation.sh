#!/usr/bin/env bash
# A run without any one of its optimisations (LISTOMAT_WITHOUT, as the
# benchmark switches them off), and without all of them at once, leaves the
# same files and the same log as the run with them all, on a first night and
# on the later night after it; a name the program does not know is refused.
#
# Usage: without_each_optimisation.sh LISTOMAT MAKE_BOARD
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 LISTOMAT MAKE_BOARD" >&2
  exit 2
fi
listomat=$1
make_board=$2
case $listomat in /*) ;; *) listomat=$PWD/$listomat ;; esac

# Every name src/io/tuning.cpp knows.
names=(ahead write-ahead spellings directories chunk-copies prefix-compare heap-kept backup-kept
  landing group-flush texts-let-go)
all=$(IFS=,; echo "${names[*]}")

work=$(mktemp -d "${TMPDIR:-/tmp}/listomat-without-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "without-each-optimisation: $*" >&2
  failures=$((failures + 1))
}

# Twelve areas of about 300 entries, two of them (every fifth) large enough
# to be sorted in two chunks and merged.
"$make_board" "$work/first" 12 300 7 >/dev/null

# Runs LISTOMAT, LISTOMAT_WITHOUT=$2, on a copy of board $1 in $3; its log,
# without the times of its first and last lines, in $3.log.
night() {  # BOARD WITHOUT COPY
  rm -rf "$3"
  cp -R "$1" "$3"
  local status=0
  (cd "$3/BBS" && LISTOMAT_WITHOUT=$2 "$listomat" -d "C=$3" LISTOMAT.CFG) </dev/null \
    >"$3.log" 2>&1 || status=$?
  sed -i -E 's/^[0-9-]+ [0-9:]+ //; s/; [0-9.]+ s$//' "$3.log"
  [ "$status" -eq 0 ] || fail "without '$2': status $status"
}

for n in first later; do
  night "$work/$n" "" "$work/$n-with"
  for without in "${names[@]}" "$all"; do
    label=${without//,/+}
    night "$work/$n" "$without" "$work/$n-$label"
    if ! diff -r "$work/$n-with" "$work/$n-$label" >/dev/null; then
      fail "$n night without '$without': the files differ"
    fi
    if ! cmp -s "$work/$n-with.log" "$work/$n-$label.log"; then
      fail "$n night without '$without': the logs differ"
      diff "$work/$n-with.log" "$work/$n-$label.log" | head -5 >&2
    fi
  done
  # The later night runs on what the first left.
  [ "$n" = first ] && cp -R "$work/first-with" "$work/later"
done

# A name nobody knows is refused: a benchmark never measures a typo.
status=0
(cd "$work/first/BBS" && LISTOMAT_WITHOUT=ahead,no-such-thing "$listomat" -d "C=$work/first" \
  LISTOMAT.CFG) </dev/null >"$work/unknown.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "an unknown name was taken"
grep -q "no-such-thing" "$work/unknown.log" || fail "the refusal does not name what it refused"

if [ "$failures" -ne 0 ]; then
  echo "without-each-optimisation: $failures failures" >&2
  exit 1
fi
echo "without-each-optimisation: ${#names[@]} optimisations, each and all off, alike on two nights"
