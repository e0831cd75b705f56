#!/usr/bin/env bash
# Times LISTOMAT against the input/output floor on synthetic boards of 10, 100
# and 1000 areas of about 600 entries each, and measures LISTOMAT's peak
# resident memory. For each size: generate the board, make two fresh copies,
# run LISTOMAT (quiet, output to a file) on one and the floor on the other.
#
# Usage: bench/run.sh [BUILD_DIR]        (default: build)
# BENCH_SIZES="10 100" bench/run.sh ...  runs other sizes; BENCH_DIR sets
# where the boards go (default: scratch/ under the repository root, on the
# same disk as the work tree); it needs about three times the listings'
# size of the largest board, and everything is removed at the end.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
sizes=${BENCH_SIZES:-10 100 1000}
entries=600
seed=1

listomat=$build/listomat
make_board=$build/bench/listomat-make-board
floor=$build/bench/listomat-floor
peak=$build/bench/listomat-peak
for tool in "$listomat" "$make_board" "$floor" "$peak"; do
  if [ ! -x "$tool" ]; then
    echo "bench: $tool is missing; build first: cmake --build $build" >&2
    exit 2
  fi
done

parent=${BENCH_DIR:-$root/scratch}
mkdir -p "$parent"
work=$(mktemp -d "$parent/bench-XXXX")
trap 'rm -rf "$work"' EXIT

# Peak memory: the time program where there is one, else our own wrapper.
measure_peak() {  # OUTFILE COMMAND...
  local out=$1
  shift
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M -o "$out" "$@"
  else
    "$peak" "$out" "$@"
  fi
}

now() { date +%s.%N; }

printf '%6s %10s %12s %10s %7s %12s\n' areas listing_MB listomat_s floor_s ratio peak_MB
for areas in $sizes; do
  board=$work/board-$areas
  "$make_board" "$board" "$areas" "$entries" "$seed" >/dev/null
  megabytes=$(find "$board" -name SFFILES.BBS -printf '%s\n' | awk '{s += $1} END {printf "%.1f", s / 1048576}')
  run_listomat=$work/listomat-$areas
  run_floor=$work/floor-$areas
  cp -a "$board" "$run_listomat"
  cp -a "$board" "$run_floor"
  # The copies' dirty pages go to disk now, not during either timed run.
  # Nothing is deleted until the end: ext4 looks past recently deleted inodes
  # when it makes a file, which would slow whichever run comes right after.
  sync

  start=$(now)
  status=0
  (cd "$run_listomat/BBS" &&
    measure_peak "$work/peak.txt" "$listomat" -q -d "C=$run_listomat" LISTOMAT.CFG \
      >"$work/listomat-out.txt" 2>&1) || status=$?
  end=$(now)
  listomat_s=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}')
  if [ "$status" -ne 0 ] || ! grep -q "WERE ALL DONE!" "$work/listomat-out.txt"; then
    echo "bench: LISTOMAT failed on $areas areas (exit status $status):" >&2
    tail -5 "$work/listomat-out.txt" >&2
    exit 1
  fi
  peak_mb=$(awk '{printf "%.1f", $1 / 1024}' "$work/peak.txt")

  start=$(now)
  "$floor" "$run_floor" >/dev/null
  end=$(now)
  floor_s=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}')
  ratio=$(awk -v a="$listomat_s" -v b="$floor_s" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')

  printf '%6d %10s %12s %10s %7s %12s\n' "$areas" "$megabytes" "$listomat_s" "$floor_s" "$ratio" "$peak_mb"
done
