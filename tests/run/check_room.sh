#!/usr/bin/env bash
# The check against a real small disk: the sample board on a tmpfs of every
# size, one 4 KiB page at a time, from the smallest that holds it up to the
# first at which a night has room. At each size the board is checked, then
# run as a night one area at a time (LISTOMAT_WITHOUT=ahead: no area
# prepared ahead), which must end with the check's exit status, and as the
# night runs by default, with areas in flight: where the check names no
# problem and warns of no room, that night too must end normally; where it
# names one, that night must fail too. The check changes nothing on the disk.
#
# Needs root and a kernel that lets it mount tmpfs; otherwise the test is
# skipped (exit status 77) with the reason.
#
# Usage: check_room.sh LISTOMAT BOARD_DIR AREAS_TOOL
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../kill/board_arguments.sh"
read_board_arguments check-room "$@"

skip_unless_root check-room
work=$(mktemp -d "${TMPDIR:-/tmp}/listomat-room-XXXXXX")
disk=$work/disk
mkdir "$disk"
cleanup() {
  if mountpoint -q "$disk"; then umount "$disk" || umount -l "$disk" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
room_kb=4096
if ! mount_error=$(mount -t tmpfs -o size=${room_kb}k,mode=0755 tmpfs "$disk" 2>&1); then
  echo "check-room: skipped: cannot mount a tmpfs here: $mount_error"
  exit 77
fi

original=$work/original
copy_original_board "$original"

board=$disk/board
# A fresh copy of the board on a disk of $1 KiB; fails when it does not fit.
fresh_disk() {
  rm -rf "$board"
  mount -o remount,size="$1"k "$disk"
  mkdir "$board"
  cp -R "$original/." "$board/" 2>/dev/null
}
# Runs listomat with the words given from the board's C:\BBS; its exit status.
run_on_board() {
  local status=0
  (cd "$board/BBS" && exec "$listomat" -q -d "C=$board" "$@" LISTOMAT.CFG) </dev/null >"$log" 2>&1 ||
    status=$?
  echo "$status"
}
snapshot() { (cd "$board" && find . -printf '%p %s %i %T@\n' | LC_ALL=C sort && find . -type f -exec md5sum {} + | LC_ALL=C sort); }

failures=0
fail() {
  echo "check-room: ${size}KiB: $*" >&2
  failures=$((failures + 1))
}

fresh_disk "$room_kb"
first=$(($(df -k --output=used "$disk" | tail -n 1 | tr -d ' ') + 4))
problems=0 warnings=0 clean=0
for ((size = first; size <= room_kb; size += 4)); do
  fresh_disk "$size" || continue
  log=$work/check.log
  before=$(snapshot)
  check=$(run_on_board --check)
  [ "$(snapshot)" = "$before" ] || fail "the check changed the disk"
  cp "$log" "$work/check.kept"
  room_warning=0
  grep -q 'warning: .* bytes free, less than' "$log" && room_warning=1
  log=$work/serial.log
  serial=$(LISTOMAT_WITHOUT=ahead run_on_board)
  if [ "$serial" != "$check" ]; then
    fail "the check ends with $check, a night one area at a time with $serial"
    sed 's/^/    check: /' "$work/check.kept" >&2
    sed 's/^/    night: /' "$log" >&2
  fi
  fresh_disk "$size"
  log=$work/night.log
  night=$(run_on_board)
  if [ "$check" != 0 ]; then
    problems=$((problems + 1))
    [ "$night" != 0 ] || fail "the check ends with $check, and the night ends normally"
  elif [ "$room_warning" = 1 ]; then
    warnings=$((warnings + 1))
  else
    clean=$((clean + 1))
    [ "$night" = 0 ] || fail "the check found no problem and no want of room, and the night ends with $night"
  fi
  [ "$check" = 0 ] && [ "$room_warning" = 0 ] && [ "$night" = 0 ] && [ "$serial" = 0 ] && break
done
if [ "$problems" -eq 0 ] || [ "$clean" -eq 0 ]; then
  echo "check-room: the sweep from ${first}KiB never had both a night out of room and one with room" >&2
  failures=$((failures + 1))
fi
echo "check-room: $problems sizes out of room, $warnings warned of, then room at ${size}KiB"
if [ "$failures" -ne 0 ]; then
  echo "check-room: $failures failures" >&2
  exit 1
fi
