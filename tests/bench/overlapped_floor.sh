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
# With --uring, the io_uring floor (listomat-floor --uring D) is held to the
# same, on the program's one thread. Its flushes are no system calls of their
# own, so they are checked twice over: the kernel's side counts them, the
# entries io_uring_enter took (its results, summed), which must be two for
# each area (its new listing's flush and its directory's), and the most in
# one call must be D (or every area, when D is more), the flushes of D areas
# in flight together; the floor's side must say it saw as many of each kind
# return. In each area's order a flush stands where the floor closes the
# flushed file, which it does as it handles the flush's return: so a rename
# or a write to the master list before its flush returned shows as calls
# out of order. Skipped (status 77) where the floor was built without
# liburing or io_uring may not run.
#
# Usage: overlapped_floor.sh FLOOR MAKE_BOARD [--uring]
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ] || { [ $# -eq 3 ] && [ "$3" != --uring ]; }; then
  echo "usage: $0 FLOOR MAKE_BOARD [--uring]" >&2
  exit 2
fi
floor=$1
make_board=$2
uring=0
[ $# -eq 3 ] && uring=1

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
mode=--threads
if [ "$uring" = 1 ]; then
  widths=(1 4 16)  # the flushes in flight
  mode=--uring
  cp -R "$work/board" "$work/probe"
  if ! "$floor" "$work/probe" --uring 1 >/dev/null 2>"$work/probe.err"; then
    if grep -q 'without liburing\|io_uring unavailable' "$work/probe.err"; then
      echo "uring-floor: skipped: $(cat "$work/probe.err")"
      exit 77
    fi
    cat "$work/probe.err" >&2
    exit 1
  fi
fi

# The floor on BOARD with the options given, its last line in BOARD.said;
# traced, one file a thread in BOARD.trace/, the io_uring floor's closes and
# submissions too.
floor_on() {  # BOARD OPTION...
  local board=$1 traced=read,write,pwrite64,fsync,rename,renameat,renameat2
  shift
  case " $* " in *" --uring "*) traced=$traced,close,io_uring_enter ;; esac
  if [ "$tracing" = 1 ]; then
    rm -rf "$board.trace"
    mkdir "$board.trace"
    strace -ff -qq -y -o "$board.trace/t" -e trace="$traced" \
      "$floor" "$board" "$@" >"$board.said"
  else
    "$floor" "$board" "$@" >"$board.said"
  fi
}

# What BOARD's traced run did to the board's files, each line keyed by its
# area, in the order of the thread that did it: a write to the master list
# belongs to the area its thread had in hand; the area file's read comes
# first, the master list's flush and naming last. Sorted stably by the key,
# so two runs compare alike when each area's calls and the master list's
# came in the same order, whichever thread made them and whenever. Where
# closes are traced (the io_uring floor), the close of an area's new listing
# or of its directory stands for its flush, and other closes are left out.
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
        if (call == "close") {
          if (paths !~ /^ A[^\/]*(\/\.~SFFILES\.BBS\.tmp)?$/) next
          call = "fsync"
        }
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

# The io_uring floor's flushes on BOARD with D in flight: the entries the
# kernel took and the returns the floor saw.
uring_flushes() {  # BOARD D NIGHT
  local taken most said
  read -r taken most < <(cat "$1.trace"/t.* |
    awk '/^io_uring_enter\(/ { n = $NF + 0; s += n; if (n > m) m = n } END { print s + 0, m + 0 }')
  [ "$taken" -eq 24 ] ||
    fail "$3 night, $2 in flight: io_uring took $taken entries, not a flush of each listing and directory (24)"
  [ "$most" -eq $(($2 < 12 ? $2 : 12)) ] ||
    fail "$3 night, $2 in flight: at most $most flushes submitted together"
  said="12 listing and 12 directory flushes returned"
  grep -q "$said" "$1.said" || fail "$3 night, $2 in flight: the floor did not say $said: $(cat "$1.said")"
}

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
    floor_on "$work/w$w" "${option[@]}" "$mode" "$w"
    if ! diff -r "$work/serial" "$work/w$w" >"$work/diff" 2>&1; then
      fail "$night night, $mode $w: the files differ from the serial floor's"
      head -5 "$work/diff" >&2
    fi
    [ "$tracing" = 1 ] || continue
    if ! diff <(calls "$work/serial") <(calls "$work/w$w") >"$work/diff"; then
      fail "$night night, $mode $w: other calls than the serial floor's"
      head -10 "$work/diff" >&2
    fi
    if [ "$uring" = 1 ]; then
      [ "$(threads_of "$work/w$w")" -eq 1 ] ||
        fail "$night night, $mode $w: the areas ran on more than the program's thread"
      uring_flushes "$work/w$w" "$w" "$night"
    else
      # The program's own thread and one for each of the W.
      [ "$(threads_of "$work/w$w")" -eq $((w + 1)) ] ||
        fail "$night night on $w threads: $(($(threads_of "$work/w$w") - 1)) threads ran the areas"
    fi
  done
done
# The floor must have done something: a flush and a rename for each area.
if [ "$tracing" = 1 ] && { [ "$(calls "$work/serial" | grep -c $'\tfsync A0')" -ne 24 ] ||
  [ "$(calls "$work/serial" | grep -c $'\trename A0')" -ne 12 ]; }; then
  fail "the serial floor does not flush and rename each area's listing and directory"
fi

# A count out of range is refused, and so are both modes at once.
for w in 0 65 x; do
  if "$floor" "$work/board" "$mode" "$w" >/dev/null 2>&1; then
    fail "$mode $w was taken"
  fi
done
if "$floor" "$work/board" --threads 2 --uring 2 >/dev/null 2>&1 ||
  "$floor" "$work/board" --uring 2 --threads 2 >/dev/null 2>&1; then
  fail "--threads and --uring were taken together"
fi

if [ "$failures" -ne 0 ]; then
  echo "overlapped-floor: $failures failures" >&2
  exit 1
fi
if [ "$tracing" = 0 ]; then
  echo "overlapped-floor: files alike with $mode ${widths[*]}; strace cannot trace here, calls not compared"
  exit 77
fi
echo "overlapped-floor: files and calls alike with $mode ${widths[*]}, first and later nights"
