#!/usr/bin/env bash
# Times LISTOMAT against its input/output floor (listomat-floor), serial
# and overlapped on W threads, on synthetic boards, on disk and on tmpfs, for
# a first night and a later night, in paired runs; and times LISTOMAT on one
# 699-entry area against `LC_ALL=C sort -s` on the same listing.
#
# Usage: bench/run.sh [BUILD_DIR]        (default: build)
#
# Boards: listomat-make-board, BENCH_SIZES areas (default "10 100 1000 3000")
# of about 600 entries each, every fifth area large enough to spill.
#
# Nights:
#   first  a fresh board: no FILE_LST.OLD, no master list.
#   later  the board after one run of the same program: LISTOMAT's later
#          night runs on a board LISTOMAT ran once (sorted listings, the
#          backups, a master list to replace); the floor's on a board the
#          floor ran once (a master list to replace), to which the original
#          listings were first copied as FILE_LST.OLD, so that its area
#          directories hold the same files as LISTOMAT's; the floor leaves
#          them untouched. The overlapped floors run on copies of the
#          serial floor's board: they leave the same files.
#
# Pairs: for every size and night, BENCH_PAIRS rounds. Each round's fresh
# copies of the boards, one for each program, are made and synced before it
# (a round at a time: five copies of a 3000-area board each for 5 rounds
# would not fit in a tmpfs here); then LISTOMAT, the serial floor and the
# overlapped floor at each W of BENCH_THREADS run in turn, in that order in
# odd rounds and the other way round in even ones (A B C D E, E D C B A,
# ...), each on a copy of its own, with `sync` before each timed run (and
# the page cache dropped first when BENCH_DROP_CACHES=1, as root). The table
# gives the median of the per-round ratios of LISTOMAT to the serial floor
# and to the best overlapped floor (and their lowest and highest), the median
# times and LISTOMAT's median peak resident memory. The best overlapped floor
# is the W whose median time is the lowest; the ratio to it is taken pair by
# pair, LISTOMAT against that W's run of the same round. A time is the
# wall-clock time of the whole process, start-up included; every program
# runs under the same memory-measuring wrapper (/usr/bin/time if present,
# else listomat-peak). Each W's median time goes to standard error.
#
# Columns: listing_MB, the listings LISTOMAT reads that night; listomat_s
# and floor_s, the median times of LISTOMAT and the serial floor; ratio,
# the median of the per-round ratios LISTOMAT/serial floor, lo and hi the
# lowest and highest; W, the best overlapped floor's threads, ovl_s its
# median time, ovl_ratio the median of the per-round ratios LISTOMAT/that
# floor, lo and hi the lowest and highest; peak_MB, LISTOMAT's median peak
# resident memory; lm_wr_MB and fl_wr_MB, what LISTOMAT and the serial floor
# wrote (the new listings and the master list, of the first round; each
# overlapped floor writes the serial floor's bytes). The floor writes the
# listings as they stand; LISTOMAT's master list is larger by its layout
# (continuation pieces set from column 34).
#
# One area: LISTOMAT on a board of one area of exactly 699 entries (large
# enough to spill and merge) against `LC_ALL=C sort -s -o SORTED SFFILES.BBS`
# on a copy of the same listing, BENCH_ONE_PAIRS pairs made and run the same
# way; sort's output is checked against a sort of the listing. Each of these
# runs of a few milliseconds is timed by listomat-peak from just before it
# starts the program to its end: the fork of a shell around it, the same for
# both, would bring the two times closer than they are. The floor's whole
# work of a first night (listomat-floor --whole-work: every file operation
# LISTOMAT's night must make on that board, done plainly) is timed in each
# pair as well, and reported against sort.
#
# Environment:
#   BENCH_SIZES        board sizes in areas (default "10 100 1000 3000")
#   BENCH_PAIRS        pairs (rounds) per size and night (default 5)
#   BENCH_THREADS      the overlapped floor's thread counts W, 2 to 64
#                      (default "4 8 16")
#   BENCH_LARGE_PAIRS  pairs for boards of 3000 areas or more (default
#                      BENCH_PAIRS)
#   BENCH_PLACES       where to run: "disk", "tmpfs" or both (default both)
#   BENCH_DIR          the disk's parent directory (default scratch/ under
#                      the repository root, on the disk of the work tree)
#   BENCH_TMPFS        the tmpfs parent directory (default /dev/shm); it must
#                      be a tmpfs
#   BENCH_PARTS        "nights", "one" or both (default both)
#   BENCH_ONE_PAIRS    pairs of the one-area comparison (default 21)
#   BENCH_DROP_CACHES  1: drop the page cache before every timed run (root)
#   BENCH_SEED         the boards' seed (default 1)
#
# Each place gets one work directory, removed at the end; each size's and
# night's copies are removed when its pairs are done. The free space is
# checked before any copies are made. Progress and every pair's times go to
# standard error, the tables to standard output.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
sizes=${BENCH_SIZES:-10 100 1000 3000}
pairs=${BENCH_PAIRS:-5}
read -ra widths <<<"${BENCH_THREADS:-4 8 16}"  # the overlapped floor's threads
large_pairs=${BENCH_LARGE_PAIRS:-$pairs}
places=${BENCH_PLACES:-disk tmpfs}
parts=${BENCH_PARTS:-nights one}
one_pairs=${BENCH_ONE_PAIRS:-21}
drop_caches=${BENCH_DROP_CACHES:-0}
seed=${BENCH_SEED:-1}
entries=600
one_entries=699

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
for n in "$pairs" "$large_pairs" "$one_pairs"; do
  case $n in '' | *[!0-9]* | 0) echo "bench: pair counts must be whole numbers from 1" >&2; exit 2 ;; esac
done
for w in "${widths[@]}"; do
  case $w in '' | *[!0-9]* | 0* | 1) bad=1 ;; *) [ "$w" -le 64 ] || bad=1 ;; esac
  if [ -n "${bad:-}" ]; then
    echo "bench: BENCH_THREADS takes thread counts from 2 to 64, not $w" >&2
    exit 2
  fi
done
if [ ${#widths[@]} -eq 0 ]; then
  echo "bench: BENCH_THREADS names no thread count" >&2
  exit 2
fi
if [ "$drop_caches" = 1 ] && [ "$(id -u)" -ne 0 ]; then
  echo "bench: BENCH_DROP_CACHES=1 needs root" >&2
  exit 2
fi
if [ -z "${EPOCHREALTIME:-}" ]; then
  echo "bench: needs bash 5 (EPOCHREALTIME)" >&2
  exit 2
fi
export LC_NUMERIC=C  # EPOCHREALTIME and awk with a decimal point

log() { echo "bench: $*" >&2; }
# shellcheck source=bench/common.sh
source "$here/common.sh"

works=()
made_parents=()
cleanup() {
  local w
  for w in "${works[@]}"; do rm -rf "$w"; done
  for w in "${made_parents[@]}"; do rmdir "$w" 2>/dev/null || true; done
}
trap cleanup EXIT

# Before a timed run: earlier writes go to disk now, not during the run.
settle() {
  sync
  if [ "$drop_caches" = 1 ]; then echo 3 >/proc/sys/vm/drop_caches; fi
}

seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.6f", b - a}'; }

lowest() { sort -g | head -1; }
highest() { sort -g | tail -1; }

listings() { find "$1" -name SFFILES.BBS; }
listing_kb() { listings "$1" | xargs stat -c %s | awk '{s += $1} END {printf "%d", s / 1024 + 1}'; }
listing_mb() { listings "$1" | xargs stat -c %s | awk '{s += $1} END {printf "%.1f", s / 1048576}'; }
written_mb() {  # BOARD: the listings and the master list after a run
  { listings "$1"; echo "$1/BBS/ALLFILES.TXT"; } | xargs stat -c %s |
    awk '{s += $1} END {printf "%.1f", s / 1048576}'
}

# LISTOMAT on BOARD; fails unless it ends normally. The time of the run
# alone, not of the check after it, is left in run_seconds.
run_listomat() {  # BOARD PEAKFILE OUTFILE
  local board=$1 status=0 start end
  start=$EPOCHREALTIME
  (cd "$board/BBS" && measure_peak "$2" "$listomat" -q -d "C=$board" LISTOMAT.CFG) \
    >"$3" 2>&1 || status=$?
  end=$EPOCHREALTIME
  run_seconds=$(seconds_between "$start" "$end")
  check_ended "$board" "$status" "$3"
}

# Stops the benchmark unless LISTOMAT's run on BOARD ended normally.
check_ended() {  # BOARD STATUS OUTFILE
  if [ "$2" -ne 0 ] || ! grep -q "WERE ALL DONE!" "$3"; then
    log "LISTOMAT failed on $1 (exit status $2):"
    tail -5 "$3" >&2
    exit 1
  fi
}

run_floor() {  # BOARD PEAKFILE OUTFILE [--later] [--threads W]; the time in run_seconds
  local board=$1 peakfile=$2 out=$3 status=0 start end
  shift 3
  start=$EPOCHREALTIME
  (cd "$board/BBS" && measure_peak "$peakfile" "$floor" "$board" "$@") >"$out" 2>&1 || status=$?
  end=$EPOCHREALTIME
  run_seconds=$(seconds_between "$start" "$end")
  if [ "$status" -ne 0 ]; then
    log "the floor failed on $board (exit status $status):"
    tail -5 "$out" >&2
    exit 1
  fi
}

# Fails unless DIR has room for KILOBYTES more.
need_space() {  # DIR KILOBYTES WHAT
  local avail
  avail=$(df -Pk "$1" | awk 'NR == 2 {print $4}')
  if [ "$avail" -lt "$2" ]; then
    log "$3 needs about $(($2 / 1024)) MB in $1, only $((avail / 1024)) MB free"
    exit 1
  fi
}

kilobytes() { du -sk "$@" | awk '{s += $1} END {print s}'; }


table_header() {
  printf '%-6s %6s %10s %10s %8s %6s %5s %5s %3s %7s %9s %5s %5s %7s %8s %8s\n' \
    night areas listing_MB listomat_s floor_s ratio lo hi W ovl_s ovl_ratio lo hi \
    peak_MB lm_wr_MB fl_wr_MB
}

# One timed run of PROGRAM (l: LISTOMAT, f: the serial floor, a number W:
# the overlapped floor on W threads) on GROUP's copy for it in round I; its
# time is appended to GROUP/times-PROGRAM and left in run_seconds.
time_one() {  # GROUP PROGRAM I NIGHT
  local group=$1 program=$2 i=$3 later=()
  [ "$4" = later ] && later=(--later)
  settle
  case $program in
    l) run_listomat "$group/l$i" "$group/peak-l" "$group/out-l$i"
       awk '{printf "%.3f\n", $1 / 1024}' "$group/peak-l" >>"$group/peaks" ;;
    f) run_floor "$group/f$i" "$group/peak-f" "$group/out-f$i" "${later[@]}" ;;
    *) run_floor "$group/o$program-$i" "$group/peak-f" "$group/out-o$program-$i" \
         "${later[@]}" --threads "$program" ;;
  esac
  echo "$run_seconds" >>"$group/times-$program"
}

# One size and night: for each round its copies made, then its runs.
run_night() {  # WORK NIGHT AREAS PAIRS BASE_LISTOMAT BASE_FLOOR
  local work=$1 night=$2 areas=$3 n=$4 base_l=$5 base_f=$6
  local group=$work/$night-$areas i p w t_l best best_t
  local programs=(l f "${widths[@]}") order=() wr_l wr_f
  # A round's copies, and what the runs add to them: at most four times
  # their listings each (a new listing, a master list with its layout, the
  # temporaries).
  local copies=${#programs[@]}
  need_space "$work" $(($(kilobytes "$base_l") + (copies - 1) * $(kilobytes "$base_f") +
    copies * 4 * $(listing_kb "$base_l"))) "a round of $areas areas ($night night)"
  mkdir "$group"
  for p in "${programs[@]}"; do : >"$group/times-$p"; done
  for p in f "${widths[@]}"; do : >"$group/ratios-$p"; done
  : >"$group/peaks"
  for ((i = 1; i <= n; ++i)); do
    cp -a "$base_l" "$group/l$i"
    cp -a "$base_f" "$group/f$i"
    for w in "${widths[@]}"; do cp -a "$base_f" "$group/o$w-$i"; done
    # Every other round the other way round: a machine that speeds up or
    # slows down across the rounds favours no program.
    order=("${programs[@]}")
    if ! ((i % 2)); then
      order=()
      for p in "${programs[@]}"; do order=("$p" "${order[@]}"); done
    fi
    for p in "${order[@]}"; do time_one "$group" "$p" "$i" "$night"; done

    t_l=$(tail -1 "$group/times-l")
    for p in f "${widths[@]}"; do
      awk -v a="$t_l" -v b="$(tail -1 "$group/times-$p")" 'BEGIN {printf "%.6f\n", a / b}' \
        >>"$group/ratios-$p"
    done
    log "$night $areas pair $i: listomat $t_l s, floor $(tail -1 "$group/times-f") s," \
      "$(for w in "${widths[@]}"; do printf 'W=%s %s s ' "$w" "$(tail -1 "$group/times-$w")"; done)"
    if [ "$i" -eq 1 ]; then
      wr_l=$(written_mb "$group/l1")
      wr_f=$(written_mb "$group/f1")
    fi
    rm -rf "$group/l$i" "$group/f$i"
    for w in "${widths[@]}"; do rm -rf "$group/o$w-$i"; done
  done
  best=""
  for w in "${widths[@]}"; do
    local m
    m=$(median <"$group/times-$w")
    log "$night $areas: the overlapped floor on $w threads, median $m s"
    if [ -z "$best" ] || awk -v a="$m" -v b="$best_t" 'BEGIN {exit !(a < b)}'; then
      best=$w
      best_t=$m
    fi
  done
  printf '%-6s %6d %10s %10.3f %8.3f %6.2f %5.2f %5.2f %3d %7.3f %9.2f %5.2f %5.2f %7.1f %8s %8s\n' \
    "$night" "$areas" "$(listing_mb "$base_l")" \
    "$(median <"$group/times-l")" "$(median <"$group/times-f")" \
    "$(median <"$group/ratios-f")" "$(lowest <"$group/ratios-f")" "$(highest <"$group/ratios-f")" \
    "$best" "$best_t" "$(median <"$group/ratios-$best")" "$(lowest <"$group/ratios-$best")" \
    "$(highest <"$group/ratios-$best")" \
    "$(median <"$group/peaks")" "$wr_l" "$wr_f"
  rm -rf "$group"
}

run_nights() {  # WORK
  local work=$1 areas n fresh later_l later_f listing
  # A first guess of the largest size's needs before anything is made: about
  # 60 KB of listings an area; the three boards copied from, about 8 times
  # the listings; a round's copies after their runs, up to 5.5 times each.
  local largest=0 copies
  for areas in $sizes; do [ "$areas" -gt "$largest" ] && largest=$areas; done
  copies=$((2 + ${#widths[@]}))
  need_space "$work" $((largest * 60 * (8 + 11 * copies / 2))) "a board of $largest areas"
  table_header
  for areas in $sizes; do
    n=$pairs
    [ "$areas" -ge 3000 ] && n=$large_pairs
    fresh=$work/fresh-$areas
    later_l=$work/later-listomat-$areas
    later_f=$work/later-floor-$areas
    log "making the boards of $areas areas"
    "$make_board" "$fresh" "$areas" "$entries" "$seed" >/dev/null
    cp -a "$fresh" "$later_l"
    run_listomat "$later_l" "$work/peak" "$work/out"
    cp -a "$fresh" "$later_f"
    while IFS= read -r listing; do
      cp -p "$listing" "$(dirname "$listing")/FILE_LST.OLD"
    done < <(listings "$later_f")
    run_floor "$later_f" "$work/peak" "$work/out"

    run_night "$work" first "$areas" "$n" "$fresh" "$fresh"
    run_night "$work" later "$areas" "$n" "$later_l" "$later_f"
    rm -rf "$fresh" "$later_l" "$later_f"
  done
}

# One timed run of LISTOMAT on GROUP/lI, its time in t_l; of sort on the copy
# of its listing in GROUP/sI, its time in t_s.
one_listomat() {  # GROUP I
  local board=$1/l$2 status=0
  settle
  (cd "$board/BBS" && "$peak" --seconds "$1/seconds" "$1/peak-l" \
    "$listomat" -q -d "C=$board" LISTOMAT.CFG) >"$1/out-l$2" 2>&1 || status=$?
  check_ended "$board" "$status" "$1/out-l$2"
  t_l=$(cat "$1/seconds")
}
one_sort() {  # GROUP I
  settle
  (cd "$1/s$2" && LC_ALL=C "$peak" --seconds "$1/seconds" "$1/peak-s" \
    sort -s -o SORTED SFFILES.BBS)
  t_s=$(cat "$1/seconds")
}
# The floor's whole work of a first night on GROUP/fI, its time in t_f.
one_floor() {  # GROUP I
  settle
  (cd "$1/f$2/BBS" && "$peak" --seconds "$1/seconds" "$1/peak-f" \
    "$floor" "$1/f$2" --whole-work) >"$1/out-f$2" 2>&1 || {
    log "the floor failed on $1/f$2:"
    tail -5 "$1/out-f$2" >&2
    exit 1
  }
  t_f=$(cat "$1/seconds")
}

# LISTOMAT on a board of one 699-entry area against LC_ALL=C sort -s on its
# listing, the sorted lines written to a file in the same directory.
run_one_area() {  # WORK
  local work=$1 group=$1/one i t_l t_s t_f board=$1/one-board
  "$make_board" "$board" 1 "$one_entries" "$seed" --exact >/dev/null
  mkdir "$group"
  for ((i = 1; i <= one_pairs; ++i)); do
    cp -a "$board" "$group/l$i"
    cp -a "$board" "$group/f$i"
    mkdir "$group/s$i"
    cp -p "$board/A0001/SFFILES.BBS" "$group/s$i/SFFILES.BBS"
  done
  : >"$group/times-l"
  : >"$group/times-s"
  : >"$group/times-f"
  : >"$group/ratios"
  : >"$group/floor-ratios"
  for ((i = 1; i <= one_pairs; ++i)); do
    # Every other pair sort goes first, as in the nights; the floor between.
    if ((i % 2)); then
      one_listomat "$group" "$i"
      one_floor "$group" "$i"
      one_sort "$group" "$i"
    else
      one_sort "$group" "$i"
      one_floor "$group" "$i"
      one_listomat "$group" "$i"
    fi
    if ! cmp -s <(LC_ALL=C sort -s "$board/A0001/SFFILES.BBS") "$group/s$i/SORTED"; then
      log "sort wrote something else than the sorted listing"
      exit 1
    fi

    echo "$t_l" >>"$group/times-l"
    echo "$t_s" >>"$group/times-s"
    echo "$t_f" >>"$group/times-f"
    awk -v a="$t_l" -v b="$t_s" 'BEGIN {printf "%.6f\n", a / b}' >>"$group/ratios"
    awk -v a="$t_f" -v b="$t_s" 'BEGIN {printf "%.6f\n", a / b}' >>"$group/floor-ratios"
    log "one area pair $i: listomat $t_l s, sort $t_s s, floor $t_f s"
  done
  printf '%7s %10s %11s %7s %6s %6s %6s %8s %11s\n' entries listing_KB listomat_ms sort_ms \
    ratio lo hi floor_ms floor_ratio
  printf '%7d %10.1f %11.2f %7.2f %6.2f %6.2f %6.2f %8.2f %11.2f\n' "$one_entries" \
    "$(stat -c %s "$board/A0001/SFFILES.BBS" | awk '{print $1 / 1024}')" \
    "$(median <"$group/times-l" | awk '{print $1 * 1000}')" \
    "$(median <"$group/times-s" | awk '{print $1 * 1000}')" \
    "$(median <"$group/ratios")" "$(lowest <"$group/ratios")" "$(highest <"$group/ratios")" \
    "$(median <"$group/times-f" | awk '{print $1 * 1000}')" "$(median <"$group/floor-ratios")"
  rm -rf "$group" "$board"
}

for place in $places; do
  parent=$(place_dir "$place")
  if [ ! -d "$parent" ]; then
    mkdir -p "$parent"
    made_parents+=("$parent")
  fi
  if [ "$place" = tmpfs ] && [ "$(stat -f -c %T "$parent")" != tmpfs ]; then
    log "$parent is not a tmpfs; set BENCH_TMPFS"
    exit 2
  fi
  work=$(mktemp -d "$parent/bench-XXXX")
  works+=("$work")
  echo "== $place: $work ($(df -PT "$work" | awk 'NR == 2 {print $2 " on " $1}'))," \
    "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)," \
    "pairs $pairs (3000 areas and more: $large_pairs), overlapped floor W = ${widths[*]}," \
    "page cache $([ "$drop_caches" = 1 ] && echo dropped || echo kept) before each run"
  for part in $parts; do
    case $part in
      nights) run_nights "$work" ;;
      one)
        echo "-- one area of $one_entries entries against LC_ALL=C sort -s, $one_pairs pairs"
        run_one_area "$work"
        ;;
      *) log "unknown part $part (nights or one)"; exit 2 ;;
    esac
  done
  rm -rf "$work"
done
