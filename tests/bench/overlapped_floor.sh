#!/usr/bin/env bash
# The benchmark's overlapped floor (listomat-floor --threads W) does the
# serial floor's work and no less, on a first night and on the later night
# after it: it leaves the same files (listings, master list, nothing else),
# and, traced with strace, makes the same reads, writes, flushes and renames
# of the same files, in the same order for each area (the area's new listing
# flushed before its name, its directory after, its bytes in the master list
# only then) and for the master list at the end, on W threads of its own.
# Without strace, or where it may not trace, only the files are compared and
# the test is skipped (status 77) after them.
#
# Usage: overlapped_floor.sh FLOOR MAKE_BOARD
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 FLOOR MAKE_BOARD" >&2
  exit 2
fi
floor=$1
make_board=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/listomat-floor-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "overlapped-floor: $*" >&2
  failures=$((failures + 1))
}

tracing=1
if ! command -v strace >/dev/null || ! strace -f -qq -o /dev/null true 2>/dev/null; then
  tracing=0
fi

# Twelve areas: fewer than the most threads tried, so some have none.
"$make_board" "$work/board" 12 60 5 >/dev/null
widths=(2 4 16)

# The floor on BOARD with the options given; traced, one file a thread in
# BOARD.trace/.
floor_on() {  # BOARD OPTION...
  local board=$1
  shift
  if [ "$tracing" = 1 ]; then
    rm -rf "$board.trace"
    mkdir "$board.trace"
    strace -ff -qq -y -o "$board.trace/t" -e trace=read,write,pwrite64,fsync,rename,renameat,renameat2 \
      "$floor" "$board" "$@" >/dev/null
  else
    "$floor" "$board" "$@" >/dev/null
  fi
}

# What BOARD's traced run did to the board's files, each line keyed by its
# area, in the order of the thread that did it: a write to the master list
# belongs to the area its thread had in hand; the area file's read comes
# first, the master list's flush and naming last. Sorted stably by the key,
# so two runs compare alike when each area's calls and the master list's
# came in the same order, whichever thread made them and whenever.
calls() {  # BOARD
  local f
  for f in "$1.trace"/t.*; do
    awk -v board="$1/" '
      {
        call = substr($0, 1, index($0, "(") - 1)
        sub(/^(renameat2|renameat)$/, "rename", call)
        sub(/^pwrite64$/, "write", call)
        rest = $0
        paths = ""
        if (call == "rename") {
          while (match(rest, /"[^"]*"/)) {
            paths = paths " " substr(rest, RSTART + 1, RLENGTH - 2)
            rest = substr(rest, RSTART + RLENGTH)
          }
        } else if (match(rest, /<[^>]*>/)) {
          paths = " " substr(rest, RSTART + 1, RLENGTH - 2)
        }
        if (index(paths, " " board) == 0) next   # standard output and the like
        gsub(" " board, " ", paths)
        split(paths, first, " ")
        dir = first[1]
        sub(/\/.*/, "", dir)
        if (dir != "BBS") { area = dir; key = area }
        else if (call == "write" && area != "") key = area
        else if (call == "read") key = "0"
        else key = "~"
        print key "\t" call paths
      }' "$f"
  done | sort -s -t "$(printf '\t')" -k1,1
}

threads_of() { find "$1.trace" -name 't.*' | wc -l; }

for night in first later; do
  option=()
  [ "$night" = later ] && option=(--later)
  if [ "$night" = first ]; then
    cp -R "$work/board" "$work/serial"
    for w in "${widths[@]}"; do cp -R "$work/board" "$work/w$w"; done
  fi
  floor_on "$work/serial" "${option[@]}"
  [ "$tracing" = 0 ] || [ "$(threads_of "$work/serial")" -eq 1 ] ||
    fail "$night night: the serial floor ran on more than one thread"
  for w in "${widths[@]}"; do
    floor_on "$work/w$w" "${option[@]}" --threads "$w"
    if ! diff -r "$work/serial" "$work/w$w" >"$work/diff" 2>&1; then
      fail "$night night on $w threads: the files differ from the serial floor's"
      head -5 "$work/diff" >&2
    fi
    [ "$tracing" = 1 ] || continue
    if ! diff <(calls "$work/serial") <(calls "$work/w$w") >"$work/diff"; then
      fail "$night night on $w threads: other calls than the serial floor's"
      head -10 "$work/diff" >&2
    fi
    # The program's own thread and one for each of the W.
    [ "$(threads_of "$work/w$w")" -eq $((w + 1)) ] ||
      fail "$night night on $w threads: $(($(threads_of "$work/w$w") - 1)) threads ran the areas"
  done
done
# The floor must have done something: a flush and a rename for each area.
if [ "$tracing" = 1 ] && { [ "$(calls "$work/serial" | grep -c $'\tfsync A0')" -ne 24 ] ||
  [ "$(calls "$work/serial" | grep -c $'\trename A0')" -ne 12 ]; }; then
  fail "the serial floor does not flush and rename each area's listing and directory"
fi

# A thread count out of range is refused.
for w in 0 65 x; do
  if "$floor" "$work/board" --threads "$w" >/dev/null 2>&1; then
    fail "--threads $w was taken"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "overlapped-floor: $failures failures" >&2
  exit 1
fi
if [ "$tracing" = 0 ]; then
  echo "overlapped-floor: files alike on ${widths[*]} threads; strace cannot trace here, calls not compared"
  exit 77
fi
echo "overlapped-floor: files and calls alike on ${widths[*]} threads, first and later nights"
