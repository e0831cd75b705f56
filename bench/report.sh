#!/usr/bin/env bash
# Times `listomat --report` against `find` over the same area directories
# piped into `sort`, in paired runs, on disk and on tmpfs.
#
# Usage: bench/report.sh [BUILD_DIR]      (default: build)
#
# Boards: listomat-make-board --files, REPORT_SIZES areas (default "100 1000
# 3000") of about 600 entries each, with an empty file of each listed name
# but a few missing, extra, listed twice and listed in several areas. The
# report changes nothing, so every run of a size reads one board.
# Pairs: REPORT_PAIRS (default 7); the report and `find A* -type f |
# LC_ALL=C sort` run in turn, A B B A ..., each in `sh -c` from the board's
# directory, their output to /dev/null, with `sync` before each run. A time
# is the wall-clock time of the whole process, under /usr/bin/time (or
# listomat-peak) for its peak resident memory (for find | sort, the larger
# of the two).
#
# Columns: report_s and find_s, the median times; ratio, the median of the
# per-pair ratios report/find (below 1: the report is faster), lo and hi the
# lowest and highest; report_MB and find_MB, the median peak memory.
#
# REPORT_PLACES ("disk tmpfs"), BENCH_DIR and BENCH_TMPFS as for bench/run.sh.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
sizes=${REPORT_SIZES:-100 1000 3000}
pairs=${REPORT_PAIRS:-7}
places=${REPORT_PLACES:-disk tmpfs}
listomat=$build/listomat
make_board=$build/bench/listomat-make-board
peak=$build/bench/listomat-peak
for tool in "$listomat" "$make_board" "$peak"; do
  [ -x "$tool" ] || { echo "report: $tool is missing; build first" >&2; exit 2; }
done
export LC_NUMERIC=C
log() { echo "report: $*" >&2; }
# shellcheck source=bench/common.sh
source "$here/common.sh"

work=""
trap '[ -n "$work" ] && rm -rf "$work"' EXIT

# One timed run of COMMAND (a shell line) in DIR: its time in run_seconds,
# its peak in run_peak_mb. The report ends with 0 or 1 (something reported),
# find | sort with 0.
run_one() {  # DIR COMMAND
  local dir=$1 command=$2 start end status=0
  sync
  start=$EPOCHREALTIME
  (cd "$dir" && measure_peak "$work/peak" sh -c "$command") >/dev/null 2>"$work/err" || status=$?
  end=$EPOCHREALTIME
  if [ "$status" -gt 1 ]; then
    log "'$command' failed in $dir (exit status $status):"
    tail -5 "$work/err" >&2
    exit 1
  fi
  run_seconds=$(awk -v s="$start" -v e="$end" 'BEGIN {printf "%.6f", e - s}')
  # /usr/bin/time puts a line of the exit status first when it is not 0.
  run_peak_mb=$(tail -n 1 "$work/peak" | awk '{printf "%.1f", $1 / 1024}')
}

three() { awk '{printf "%.3f", $1}'; }

pair_size() {  # PLACE AREAS
  local place=$1 areas=$2 board=$work/board i t_a t_b
  local report="exec '$listomat' --report -q -d 'C=$board' LISTOMAT.CFG >/dev/null"
  local find_sort="find A[0-9]* -type f | LC_ALL=C sort >/dev/null"
  rm -rf "$board" "$work"/t?
  "$make_board" "$board" "$areas" 600 1 --files >/dev/null
  mkdir "$work/ta" "$work/tb"
  # A warm-up of each, so both find the board in the page cache.
  run_one "$board/BBS" "$report"
  run_one "$board" "$find_sort"
  for ((i = 1; i <= pairs; ++i)); do
    if ((i % 2)); then
      run_one "$board/BBS" "$report"; t_a=$run_seconds; echo "$run_peak_mb" >>"$work/ta/p"
      run_one "$board" "$find_sort"; t_b=$run_seconds; echo "$run_peak_mb" >>"$work/tb/p"
    else
      run_one "$board" "$find_sort"; t_b=$run_seconds; echo "$run_peak_mb" >>"$work/tb/p"
      run_one "$board/BBS" "$report"; t_a=$run_seconds; echo "$run_peak_mb" >>"$work/ta/p"
    fi
    echo "$t_a" >>"$work/ta/t"
    echo "$t_b" >>"$work/tb/t"
    awk -v x="$t_a" -v y="$t_b" 'BEGIN {printf "%.6f\n", x / y}' >>"$work/r"
    log "$place $areas pair $i: report $t_a s, find | sort $t_b s"
  done
  printf '%-6s %6d %9s %8s %6s %6s %6s %9s %8s\n' "$place" "$areas" \
    "$(median <"$work/ta/t" | three)" "$(median <"$work/tb/t" | three)" \
    "$(median <"$work/r" | three)" "$(sort -g "$work/r" | head -1 | three)" \
    "$(sort -g "$work/r" | tail -1 | three)" "$(median <"$work/ta/p" | awk '{printf "%.1f", $1}')" \
    "$(median <"$work/tb/p" | awk '{printf "%.1f", $1}')"
  rm -rf "$board" "$work/ta" "$work/tb" "$work/r"
}

printf '%-6s %6s %9s %8s %6s %6s %6s %9s %8s\n' place areas report_s find_s ratio lo hi \
  report_MB find_MB
for place in $places; do
  parent=$(place_dir "$place")
  mkdir -p "$parent"
  work=$(mktemp -d "$parent/report-XXXX")
  for areas in $sizes; do pair_size "$place" "$areas"; done
  rm -rf "$work"
  work=""
done
