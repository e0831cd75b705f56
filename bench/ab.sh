#!/usr/bin/env bash
# Times two LISTOMAT runs against each other on the same synthetic boards, in
# paired runs, on disk and on tmpfs, for a first night and a later night:
# this build (A) against another build (AB_VS=path/to/listomat), or against
# itself without one of its optimisations (AB_WITHOUT=name, as
# LISTOMAT_WITHOUT names them: see src/io/tuning.h). Every optimisation that
# stays has such a figure in doc/benchmarks.md.
#
# Usage: AB_WITHOUT=ahead bench/ab.sh [BUILD_DIR]     (default: build)
#        AB_VS=/other/build/listomat bench/ab.sh [BUILD_DIR]
#
# Boards: listomat-make-board, AB_SIZES areas (default "1000 3000") of about
# 600 entries each, every fifth large enough to spill. A later night runs on
# the board after one run of A (both programs leave it byte for byte alike).
# Pairs: AB_PAIRS (default 5) fresh copies for each program, made and synced
# beforehand; A and B run in turn, A B B A ..., with `sync` before each run.
# A time is the wall-clock time of the whole process, under /usr/bin/time
# (or listomat-peak) for its peak resident memory.
#
# Columns: a_s and b_s, the median times; ratio, the median of the per-pair
# ratios A/B (below 1: A is faster), lo and hi the lowest and highest;
# a_MB and b_MB, the median peak resident memory.
#
# With AB_ONE_PAIRS=N (default 0: none), each place also times A and B on a
# board of one area of exactly 699 entries (sorted in two chunks and merged),
# N pairs, each run timed by listomat-peak --seconds from just before it
# starts the program to its end; there lo and hi are the quartiles of the
# per-pair ratios, as a few hundred pairs take in their extremes every
# hiccup of the machine.
#
# AB_PLACES ("disk tmpfs"), BENCH_DIR and BENCH_TMPFS as for bench/run.sh.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
sizes=${AB_SIZES-1000 3000}  # set empty for none (with AB_ONE_PAIRS)
pairs=${AB_PAIRS:-5}
one_pairs=${AB_ONE_PAIRS:-0}
places=${AB_PLACES:-disk tmpfs}
a=$build/listomat
b=${AB_VS:-$a}
without=${AB_WITHOUT:-}
make_board=$build/bench/listomat-make-board
peak=$build/bench/listomat-peak
if [ "$b" = "$a" ] && [ -z "$without" ]; then
  echo "ab: name B: AB_VS=path/to/listomat or AB_WITHOUT=optimisation" >&2
  exit 2
fi
for tool in "$a" "$b" "$make_board" "$peak"; do
  [ -x "$tool" ] || { echo "ab: $tool is missing; build first" >&2; exit 2; }
done
export LC_NUMERIC=C
log() { echo "ab: $*" >&2; }
# shellcheck source=bench/common.sh
source "$here/common.sh"

work=""
trap '[ -n "$work" ] && rm -rf "$work"' EXIT

# One run of A or B on BOARD, which must end normally: its time in
# run_seconds, its peak in run_peak_mb. `precise`: timed by listomat-peak
# itself, from just before it starts the program to its end, for runs of a
# few milliseconds; else the wall-clock time of the whole process.
run_one() {  # a|b BOARD [precise]
  local which=$1 board=$2 precise=${3:-} program=$a env=() start end status=0
  if [ "$which" = b ]; then
    program=$b
    [ -n "$without" ] && env=(LISTOMAT_WITHOUT="$without")
  fi
  local timed=(measure_peak "$work/peak")
  [ -n "$precise" ] && timed=("$peak" --seconds "$work/seconds" "$work/peak")
  sync
  start=$EPOCHREALTIME
  (cd "$board/BBS" && { [ ${#env[@]} -eq 0 ] || export "${env[@]}"; } &&
    "${timed[@]}" "$program" -q -d "C=$board" LISTOMAT.CFG) >"$work/out" 2>&1 || status=$?
  end=$EPOCHREALTIME
  if [ "$status" -ne 0 ] || ! grep -q "WERE ALL DONE!" "$work/out"; then
    log "$which failed on $board (exit status $status):"
    tail -5 "$work/out" >&2
    exit 1
  fi
  if [ -n "$precise" ]; then
    run_seconds=$(cat "$work/seconds")
  else
    run_seconds=$(awk -v s="$start" -v e="$end" 'BEGIN {printf "%.6f", e - s}')
  fi
  run_peak_mb=$(awk '{printf "%.1f", $1 / 1024}' "$work/peak")
}

# Pair I: A on BOARD_A and B on BOARD_B, A first in odd pairs and B first in
# even ones, so a machine speeding up or slowing down favours neither; the
# times, ratio and peaks go to GROUP's files.
run_pair() {  # GROUP I BOARD_A BOARD_B [precise]
  local group=$1 i=$2 t_a t_b p_a p_b
  if ((i % 2)); then
    run_one a "$3" "${5:-}"; t_a=$run_seconds; p_a=$run_peak_mb
    run_one b "$4" "${5:-}"; t_b=$run_seconds; p_b=$run_peak_mb
  else
    run_one b "$4" "${5:-}"; t_b=$run_seconds; p_b=$run_peak_mb
    run_one a "$3" "${5:-}"; t_a=$run_seconds; p_a=$run_peak_mb
  fi
  echo "$t_a" >>"$group/ta"
  echo "$t_b" >>"$group/tb"
  echo "$p_a" >>"$group/pa"
  echo "$p_b" >>"$group/pb"
  awk -v x="$t_a" -v y="$t_b" 'BEGIN {printf "%.6f\n", x / y}' >>"$group/r"
  log "pair $i: A $t_a s, B $t_b s"
}

three() { awk '{printf "%.3f", $1}'; }
quartile() {  # Q (0.25 or 0.75)
  sort -g | awk -v q="$1" '{v[NR] = $1} END {printf "%.3f", v[int((NR - 1) * q) + 1]}'
}

pair_night() {  # NIGHT AREAS BOARD
  local night=$1 areas=$2 board=$3 i
  local group=$work/pairs-$night
  mkdir "$group"
  for ((i = 1; i <= pairs; ++i)); do cp -a "$board" "$group/a$i"; cp -a "$board" "$group/b$i"; done
  for ((i = 1; i <= pairs; ++i)); do run_pair "$group" "$i" "$group/a$i" "$group/b$i"; done
  printf '%-6s %6d %8s %8s %6s %6s %6s %6s %6s\n' "$night" "$areas" \
    "$(median <"$group/ta" | three)" "$(median <"$group/tb" | three)" \
    "$(median <"$group/r" | three)" "$(sort -g "$group/r" | head -1 | three)" \
    "$(sort -g "$group/r" | tail -1 | three)" "$(median <"$group/pa" | awk '{printf "%.1f", $1}')" \
    "$(median <"$group/pb" | awk '{printf "%.1f", $1}')"
  rm -rf "$group"
}

pair_one_area() {
  local i group=$work/one
  mkdir "$group"
  "$make_board" "$group/board" 1 699 1 --exact >/dev/null
  for ((i = 1; i <= one_pairs; ++i)); do
    rm -rf "$group/a" "$group/b"
    cp -a "$group/board" "$group/a"
    cp -a "$group/board" "$group/b"
    run_pair "$group" "$i" "$group/a" "$group/b" precise
  done
  echo "-- one area of 699 entries, $one_pairs pairs (lo and hi: the quartiles)"
  printf '%-6s %6d %8s %8s %6s %6s %6s\n' one 1 "$(median <"$group/ta" | three)" \
    "$(median <"$group/tb" | three)" "$(median <"$group/r" | three)" \
    "$(quartile 0.25 <"$group/r")" "$(quartile 0.75 <"$group/r")"
  rm -rf "$group"
}

for place in $places; do
  parent=$(place_dir "$place")
  mkdir -p "$parent"
  work=$(mktemp -d "$parent/ab-XXXX")
  echo "== $place: A $a, B ${AB_VS:-the same}${without:+ without $without}, $pairs pairs"
  printf '%-6s %6s %8s %8s %6s %6s %6s %6s %6s\n' night areas a_s b_s ratio lo hi a_MB b_MB
  for areas in $sizes; do
    "$make_board" "$work/fresh" "$areas" 600 1 >/dev/null
    cp -a "$work/fresh" "$work/later"
    run_one a "$work/later"
    pair_night first "$areas" "$work/fresh"
    pair_night later "$areas" "$work/later"
    rm -rf "$work/fresh" "$work/later"
  done
  [ "$one_pairs" -gt 0 ] && pair_one_area
  rm -rf "$work"
  work=""
done
