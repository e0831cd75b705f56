#!/usr/bin/env bash
# Kill-and-rerun: a run killed with SIGKILL at any point, followed by one
# ordinary run, leaves the board as one clean run would have.
#
# 1. A clean run of a fresh copy of the board gives the expected board and,
#    through listomat_killer --count, the number of file operations it makes.
# 2. For every operation N of that run: a fresh copy, listomat_killer N (killed
#    just before operation N), then one run of listomat.
# 3. 50 runs of listomat killed from outside with SIGKILL after a random delay
#    within the clean run's duration, each followed by one run of listomat.
#
# After each rerun: status 0; when the killed run was inside an area (its
# in-progress record was left, or a listing was missing), the log tells of
# the recovery of that area; every file but the FILE_LST.OLD backups equals
# the clean run's (cmp), each backup equals the area's original listing or
# its clean re-sorted one; no chunk file, temporary or in-progress record is
# left, and no file is there that the clean run does not leave.
#
# Usage: kill_and_rerun.sh LISTOMAT LISTOMAT_KILLER BOARD_DIR AREAS_TOOL
#   BOARD_DIR is drive C: of the sample board; AREAS_TOOL (listomat-areas)
#   writes BBS/SFFAREA.DAT from BBS/AREAS.TXT.
# LISTOMAT_RANDOM_KILLS=K changes the number of random kills (default 50);
# LISTOMAT_KEEP_FAILED=DIR keeps what each failing case left (see after_kill).
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 LISTOMAT LISTOMAT_KILLER BOARD_DIR AREAS_TOOL" >&2
  exit 2
fi
killer=$2
source "$(dirname "${BASH_SOURCE[0]}")/board_arguments.sh"
read_board_arguments kill-and-rerun "$1" "$3" "$4"
random_kills=${LISTOMAT_RANDOM_KILLS:-50}

# The runs start from the board's BBS directory: the killer's path must hold there.
case $killer in /*) ;; *) killer=$PWD/$killer ;; esac
[ -x "$killer" ] || { echo "kill-and-rerun: $killer is not an executable" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/listomat-kill-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The board as it is before any run, with its area file.
original=$work/original
copy_original_board "$original"

board=$work/board
fresh_board() {
  rm -rf "$board"
  mkdir "$board"
  cp -R "$original/." "$board/"
}

# Runs PROGRAM [WORDS...] on $board from C:\BBS; output to the file $log.
run_on_board() {
  local program=$1
  shift
  # The shell's own word on a killed run ("Killed") is left out.
  { (cd "$board/BBS" && exec "$program" "$@" -d "C=$board" LISTOMAT.CFG) </dev/null >"$log" 2>&1; } 2>/dev/null
}

# Every file below DIR, relative to it, one a line, sorted.
file_list() {
  (cd "$1" && find . -type f | LC_ALL=C sort)
}

# The clean run: the expected board, its operation count and duration.
log=$work/clean.log
fresh_board
ops_file=$work/operations
status=0
LISTOMAT_OPS_FILE=$ops_file run_on_board "$killer" --count || status=$?
if [ "$status" -ne 0 ]; then
  echo "kill-and-rerun: the clean run ended with status $status" >&2
  cat "$log" >&2
  exit 1
fi
operations=$(cat "$ops_file")
if ! [ "$operations" -gt 0 ] 2>/dev/null; then
  echo "kill-and-rerun: the clean run reported '$operations' operations" >&2
  exit 1
fi
clean=$work/clean
mv "$board" "$clean"
file_list "$clean" >"$work/clean.files"
if ! grep -q . "$work/clean.files"; then
  echo "kill-and-rerun: the clean run left no file" >&2
  exit 1
fi

# The areas the clean run re-sorted: the directories that then hold a backup.
mapfile -t backups < <(grep '/FILE_LST\.OLD$' "$work/clean.files" | sed 's|^\./||')
if [ "${#backups[@]}" -eq 0 ]; then
  echo "kill-and-rerun: the clean run re-sorted no area" >&2
  exit 1
fi

# The clean run's duration in microseconds, the longest of three runs of the
# product binary.
duration_us=0
for _ in 1 2 3; do
  fresh_board
  log=$work/timing.log
  start=$(date +%s%N)
  run_on_board "$listomat"
  end=$(date +%s%N)
  took=$(((end - start) / 1000))
  if [ "$took" -gt "$duration_us" ]; then duration_us=$took; fi
done

failures=0
fail() {
  echo "kill-and-rerun: $case_name: $*" >&2
  failures=$((failures + 1))
}

# Checks the board after the rerun of case $case_name. $record_area is the
# area named by the in-progress record the killed run left ("" for none),
# $inside is 1 when the killed run was inside an area.
check_rerun() {
  local status=$1 path rel area_dir f area
  if [ "$status" -ne 0 ]; then
    fail "rerun ended with status $status"
    sed 's/^/    /' "$log" >&2
  fi
  if [ -n "$record_area" ]; then
    for area in $record_area; do
      grep -q "^Recovering File Area $area from an interrupted run: " "$log" ||
        fail "rerun does not tell of recovering area $area"
    done
  elif [ "$inside" -eq 1 ]; then
    grep -q "^Recovering File Area " "$log" ||
      fail "a listing was missing, but the rerun tells of no recovery"
  fi
  while IFS= read -r path; do
    rel=${path#./}
    case $rel in */FILE_LST.OLD) continue ;; esac
    if [ ! -f "$board/$rel" ]; then
      fail "$rel is missing"
    elif ! cmp -s "$clean/$rel" "$board/$rel"; then
      fail "$rel differs from the clean run's"
    fi
  done <"$work/clean.files"
  for rel in "${backups[@]}"; do
    area_dir=${rel%/FILE_LST.OLD}
    if ! cmp -s "$board/$rel" "$original/$area_dir/SFFILES.BBS" &&
       ! cmp -s "$board/$rel" "$clean/$area_dir/SFFILES.BBS"; then
      fail "$rel is neither the original nor the re-sorted listing"
    fi
  done
  while IFS= read -r f; do
    fail "left behind: ${f#"$board"/}"
  done < <(find "$board" \( -name 'LISTOMA?.TMP' -o -name '.~*' -o -name LISTOMAT.RUN \))
  if ! file_list "$board" | cmp -s - "$work/clean.files"; then
    fail "the files differ from the clean run's: $(file_list "$board" | diff "$work/clean.files" - | grep '^[<>]' | tr '\n' ' ')"
  fi
}

# What the killed run left: the area of its in-progress record, and whether
# a re-sorted area's listing is missing.
inspect_killed() {
  local rel
  record_area=""
  inside=0
  # Each slot of the record is text padded with Ctrl-Z; one that names an
  # area begins "AREA n". A record that names none (all Ctrl-Z, or the
  # master list's slot alone) was left between two areas.
  if [ -f "$board/BBS/LISTOMAT.RUN" ]; then
    record_area=$(tr '\032' '\n' <"$board/BBS/LISTOMAT.RUN" | tr -d '\r' |
                    sed -n 's/^AREA //p' | tr '\n' ' ')
    record_area=${record_area% }
    [ -n "$record_area" ] && inside=1
  fi
  for rel in "${backups[@]}"; do
    [ -f "$board/${rel%/FILE_LST.OLD}/SFFILES.BBS" ] || inside=1
  done
}

# After a killed run that ended with status $1: counts it, reruns, checks.
# With LISTOMAT_KEEP_FAILED=DIR, a case that fails leaves the board as the
# killed run left it, and both logs, in DIR/<case>.
after_kill() {
  local status=$1 before=$failures keep
  if [ "$status" -eq 137 ]; then
    killed=$((killed + 1))
  elif [ "$status" -eq 0 ]; then
    completed=$((completed + 1))
  else
    fail "killed run ended with status $status, not 137 (SIGKILL) or 0"
  fi
  inspect_killed
  if [ "$inside" -eq 1 ]; then inside_runs=$((inside_runs + 1)); fi
  if [ -n "${LISTOMAT_KEEP_FAILED:-}" ]; then
    rm -rf "$work/killed-board"
    cp -R "$board" "$work/killed-board"
  fi
  log=$work/rerun.log
  status=0
  run_on_board "$listomat" || status=$?
  check_rerun "$status"
  if [ -n "${LISTOMAT_KEEP_FAILED:-}" ] && [ "$failures" -ne "$before" ]; then
    keep=$LISTOMAT_KEEP_FAILED/${case_name// /-}
    mkdir -p "$keep"
    cp -R "$work/killed-board" "$keep/board"
    cp "$work/killed.log" "$work/rerun.log" "$keep/"
  fi
}

# Every operation of the clean run, one kill each.
killed=0
completed=0
short=0
inside_runs=0
for ((n = 1; n <= operations; n++)); do
  case_name="operation $n"
  fresh_board
  log=$work/killed.log
  status=0
  rm -f "$work/killed.ops"
  LISTOMAT_OPS_FILE=$work/killed.ops run_on_board "$killer" "$n" || status=$?
  # Areas prepared ahead may write a master-list text ahead of its turn or at
  # it, so a run may make fewer operations than the clean one; it must then
  # have ended before its kill, having made fewer than n.
  if [ "$status" -eq 0 ] && [ "$(cat "$work/killed.ops" 2>/dev/null)" -lt "$n" ] 2>/dev/null; then
    short=$((short + 1))
  fi
  after_kill "$status"
done
if [ $((killed + short)) -ne "$operations" ]; then
  case_name="operation kills"
  fail "only $killed of $operations operation kills killed the run ($short ended first, making fewer operations)"
fi
operation_summary="$killed killed, $completed ran to the end ($short making fewer operations), $inside_runs inside an area"

# Kills from outside at random times within a clean run's duration.
killed=0
completed=0
inside_runs=0
for ((k = 1; k <= random_kills; k++)); do
  delay_us=$(((RANDOM * 32768 + RANDOM) % (duration_us + 1)))
  case_name="random kill $k after ${delay_us}us"
  fresh_board
  log=$work/killed.log
  (cd "$board/BBS" && exec "$listomat" -d "C=$board" LISTOMAT.CFG) </dev/null >"$log" 2>&1 &
  pid=$!
  sleep "$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))"
  kill -9 "$pid" 2>/dev/null || true
  status=0
  wait "$pid" 2>/dev/null || status=$?
  after_kill "$status"
done

echo "clean run: $operations file operations, ${duration_us}us, ${#backups[@]} areas re-sorted"
echo "operation kills: $operation_summary"
echo "random kills: $killed killed, $completed ran to the end, $inside_runs inside an area"
if [ "$failures" -ne 0 ]; then
  echo "kill-and-rerun: $failures invariant failures" >&2
  exit 1
fi
echo "kill-and-rerun: $operations operation kills, $random_kills random kills, all invariants held"
