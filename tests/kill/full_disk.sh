#!/usr/bin/env bash
# A real full disk, on small tmpfs mounts, swept one 4 KiB page at a time
# from the smallest size up to the first size at which the run has room:
#   board disk   the whole sample board (drive C:) on one small disk, so it
#                fills while a chunk file, a listing or the in-progress record
#                is written;
#   master disk  the board with room, its master list moved to drive D:, a
#                small disk of its own, so the master list fills it.
#
# Each run that runs out of room must end with status 255 or a stop status
# (3 to 7) and "Disk full" in its log; afterwards every listing must be whole
# (SFFILES.BBS equal to the area's original listing or to its clean re-sorted
# one) and no chunk file, temporary or in-progress record may be left. Then
# the disk gets room and one more run must end with status 0 and leave every
# listing and the master list as a clean run does.
#
# Needs root and a kernel that lets it mount tmpfs; otherwise the test is
# skipped (exit status 77) with the reason.
#
# Usage: full_disk.sh LISTOMAT BOARD_DIR AREAS_TOOL
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/board_arguments.sh"
read_board_arguments full-disk "$@"

skip_unless_root full-disk

work=$(mktemp -d "${TMPDIR:-/tmp}/listomat-disk-XXXXXX")
mounts=()
cleanup() {
  local m
  for m in "${mounts[@]}"; do umount "$m" || umount -l "$m" || true; done
  rm -rf "$work"
}
trap cleanup EXIT
room_kb=4096
for name in c d; do
  mkdir "$work/$name"
  if ! mount_error=$(mount -t tmpfs -o size=${room_kb}k,mode=0755 tmpfs "$work/$name" 2>&1); then
    echo "full-disk: skipped: cannot mount a tmpfs here: $mount_error"
    exit 77
  fi
  mounts+=("$work/$name")
done
disk_c=$work/c
disk_d=$work/d

# The board before any run, with its area file, and after a clean run.
original=$work/original
copy_original_board "$original"
# The same board with its master list (configuration line 11) on drive D:.
original_d=$work/original-d
mkdir "$original_d"
cp -R "$original/." "$original_d/"
sed -i '11s/^[^\r]*/D:\\ALLFILES.TXT/' "$original_d/BBS/LISTOMAT.CFG"
if ! sed -n 11p "$original_d/BBS/LISTOMAT.CFG" | grep -q '^D:\\ALLFILES\.TXT'; then
  echo "full-disk: cannot move the master list to drive D:" >&2
  exit 1
fi

# Runs listomat on drive C: at $1 (and drive D: at $2, when given) from C:\BBS;
# output to the file $log.
run_on_board() {
  local drives=(-d "C=$1")
  if [ $# -gt 1 ]; then drives+=(-d "D=$2"); fi
  (cd "$1/BBS" && exec "$listomat" "${drives[@]}" LISTOMAT.CFG) </dev/null >"$log" 2>&1
}

clean=$work/clean
mkdir "$clean"
cp -R "$original/." "$clean/"
log=$work/clean.log
if ! run_on_board "$clean"; then
  echo "full-disk: the clean run failed" >&2
  cat "$log" >&2
  exit 1
fi
mapfile -t listings < <(cd "$clean" && find . -type f -name SFFILES.BBS | sed 's|^\./||' | LC_ALL=C sort)
if [ "${#listings[@]}" -eq 0 ] || [ ! -f "$clean/BBS/ALLFILES.TXT" ]; then
  echo "full-disk: the clean run left no listing or no master list" >&2
  exit 1
fi

board=$disk_c/board
master_dir=$disk_d/master
master=$master_dir/ALLFILES.TXT
page_kb=4
used_kb() { df -k --output=used "$1" | tail -n 1 | tr -d ' '; }

failures=0
fail() {
  echo "full-disk: $case_name: $*" >&2
  failures=$((failures + 1))
}

# A fresh board ($1: the original to copy) on drive C: of $2 KiB and an
# empty drive D: of $3 KiB. Fails when the board does not fit.
fresh_disks() {
  rm -rf "$board" "$master_dir"
  mount -o remount,size="$2"k "$disk_c"
  mount -o remount,size="$3"k "$disk_d"
  mkdir "$board" "$master_dir"
  cp -R "$1/." "$board/" 2>/dev/null
}

# Checks what a run that ran out of room left.
check_full_run() {
  local status=$1 line rel f
  case $status in
    255 | 3 | 4 | 5 | 6 | 7) ;;
    *) fail "the run ended with status $status, not 255 or a stop status" ;;
  esac
  if line=$(grep -m 1 'Disk full' "$log"); then
    full_at[$line]=1
  else
    fail "the log does not say Disk full"
    sed 's/^/    /' "$log" >&2
  fi
  for rel in "${listings[@]}"; do
    if [ ! -f "$board/$rel" ]; then
      fail "$rel is missing after the stop"
    elif ! cmp -s "$board/$rel" "$original/$rel" && ! cmp -s "$board/$rel" "$clean/$rel"; then
      fail "$rel is neither the original nor the re-sorted listing"
    fi
  done
  while IFS= read -r f; do
    fail "left behind: ${f#"$work"/}"
  done < <(find "$board" "$master_dir" \( -name 'LISTOMA?.TMP' -o -name '.~*' -o -name LISTOMAT.RUN \))
}

# Gives both disks room, runs again, and checks the listings and the master
# list ($1) against the clean run's.
check_rerun_with_room() {
  local master_list=$1 status=0 rel
  mount -o remount,size=${room_kb}k "$disk_c"
  mount -o remount,size=${room_kb}k "$disk_d"
  log=$work/rerun.log
  run_on_board "$board" "$master_dir" || status=$?
  [ "$status" -eq 0 ] || fail "the run with room again ended with status $status"
  for rel in "${listings[@]}"; do
    cmp -s "$clean/$rel" "$board/$rel" || fail "with room again, $rel differs from the clean run's"
  done
  cmp -s "$clean/BBS/ALLFILES.TXT" "$master_list" ||
    fail "with room again, the master list differs from the clean run's"
}

declare -A full_at=()
summary=()

# Sweeps one disk: $1 names it, $2 is the original board to copy, $3 the disk
# that shrinks (c or d), $4 the master list's path.
sweep() {
  local name=$1 source=$2 shrink=$3 master_list=$4 first size status runs=0 had_room=0
  fresh_disks "$source" "$room_kb" "$room_kb"
  if [ "$shrink" = c ]; then first=$(($(used_kb "$disk_c") + page_kb)); else first=$page_kb; fi
  for ((size = first; size <= room_kb; size += page_kb)); do
    case_name="$name of ${size}KiB"
    if [ "$shrink" = c ]; then
      fresh_disks "$source" "$size" "$room_kb" || continue
    else
      fresh_disks "$source" "$room_kb" "$size" || continue
    fi
    log=$work/full.log
    status=0
    run_on_board "$board" "$master_dir" || status=$?
    if [ "$status" -eq 0 ]; then
      had_room=$size
      break
    fi
    runs=$((runs + 1))
    check_full_run "$status"
    check_rerun_with_room "$master_list"
  done
  if [ "$had_room" -eq 0 ]; then
    case_name=$name
    fail "the run never had room, even on ${room_kb}KiB"
  elif [ "$runs" -eq 0 ]; then
    case_name=$name
    fail "the disk never filled: the run had room on ${had_room}KiB"
  fi
  full_runs=$((full_runs + runs))
  summary+=("$name: $runs runs out of room from ${first}KiB, room from ${had_room}KiB on")
}

full_runs=0
sweep "board disk" "$original" c "$board/BBS/ALLFILES.TXT"
sweep "master disk" "$original_d" d "$master"

printf '%s\n' "${summary[@]}"
echo "disk full at:"
for line in "${!full_at[@]}"; do echo "  $line"; done | LC_ALL=C sort
if [ "$failures" -ne 0 ]; then
  echo "full-disk: $failures invariant failures" >&2
  exit 1
fi
echo "full-disk: $full_runs full-disk runs, every listing whole, every rerun with room clean"
