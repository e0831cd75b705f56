#!/usr/bin/env bash
# System-call fault sweep: the sample board run with one system call of the
# run failing, for each system call the run makes in turn, on a first night
# (a fresh board) and on a later night (the board after one clean run, with
# its FILE_LST.OLD backups and the previous master list).
#
# The faults come from strace:
#   strace -f -qq -o /dev/null -e inject=SYSCALL:error=ERR:when=N listomat ...
# fails only the Nth call of SYSCALL made by listomat (strace is exec'd from
# the board's BBS directory, so no call of the shell is counted or faulted).
#
# What is swept. A clean run under strace on each night names the system
# calls the run makes and how often. Each of them is faulted with EIO and with
# ENOSPC; mmap also with ENOMEM (what an allocation that cannot be had gets);
# renameat2 also with EINVAL, once and at every call (a file system that
# takes no RENAME_NOREPLACE or RENAME_EXCHANGE, which must then end as a
# clean night does);
# the descriptor calls (openat, pread64, pwrite64, write, close, fsync,
# fdatasync, flock) also with EINTR, which the program must retry, take as
# done (close) or report. Left out, because an injected error there is not
# one the host can give, or ends the process in the C library whatever the
# program does: execve (strace's own start of the program), exit_group (never
# returns), brk (the kernel never returns an error from it: it answers with
# the old break, and an injected error gives the C library a nonsense break),
# futex (the C library aborts on an error the kernel cannot return), and the
# thread set-up (arch_prctl, set_tid_address, set_robust_list, rseq). The
# dynamic loader's own calls are left out too: a fault there never reaches
# the program (the loader gives up, status 127, or crashes on its first
# mmap). They are the calls of the trace up to the loader's release of its
# library cache (the munmap of the mapping of /etc/ld.so.cache); strace counts
# them all the same, so a call's first occurrence of the run proper is the one
# after the loader's. Every mmap of this program is the loader's: mmap, with
# ENOMEM too, is swept only if the run comes to make one of its own.
#
# How occurrences are sampled. For each night, system call and error, every
# one of the C calls the run proper makes is tried while C is at most LIMIT
# (LISTOMAT_SWEEP_LIMIT, default 12). A call made more often gets its first
# H = LIMIT/2 calls and LIMIT - H more spread evenly over the rest, the last
# call always among them: call H + ceil(i * (C - H) / (LIMIT - H)) for
# i = 1..LIMIT-H. EINTR uses LIMIT/4 in the same way. The default keeps the
# sweep to some 700 runs, a minute or two on a small machine, with every kind
# of call and every step of a night still met; LISTOMAT_SWEEP_LIMIT=64 gives
# about 2,300 runs, and LISTOMAT_SWEEP_LIMIT=0 tries every occurrence of every
# call. The
# cases run in parallel (LISTOMAT_SWEEP_JOBS, default nproc), each on its own
# copy of the board under one temporary directory.
#
# After each faulted run:
#  (a) every re-sorted area's SFFILES.BBS is byte for byte the area's listing
#      before the night or the clean run's sorted listing; a listing that is
#      missing while FILE_LST.OLD holds its entries is a failure (entries only
#      in the backup once the run has ended); FILE_LST.OLD, when there and not
#      empty, is the area's listing or its backup before the night (a backup
#      from an earlier night is emptied before it is removed, so a run that
#      fails in between leaves it empty); every file outside the
#      re-sorted areas but the master list (the skipped area, the CD-ROM
#      listings, the configuration, the area file, the header file) is as
#      before the night;
#  (b) the status is 0, 2 to 7, 74 or 255 (a signal, or any other status, is
#      a crash), and 0 for renameat2's EINVAL; with status 0, or 74 (the work
#      done but its log not all written), every listing, backup and the
#      master list equal the clean run's;
#  (c) one more run without strace ends with status 0, every listing and the
#      master list equal the clean run's, each backup is the area's listing
#      before the night or its sorted one, and no file is left that the clean
#      run does not leave (LISTOMA?.TMP, LISTOMAT.RUN, .~* temporaries).
# A case whose log shows strace itself failing is a failure of the sweep, not
# of the program, and is reported as such.
#
# Usage: syscall_sweep.sh LISTOMAT BOARD_DIR AREAS_TOOL
#   BOARD_DIR is drive C: of the sample board; AREAS_TOOL (listomat-areas)
#   writes BBS/SFFAREA.DAT from BBS/AREAS.TXT.
# Skipped (exit status 77) when strace is missing or may not trace here.
# LISTOMAT_KEEP_FAILED=DIR keeps, for each failing case, the board as the
# faulted run left it and both logs in DIR/<case>.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/board_arguments.sh"
read_board_arguments syscall-sweep "$@"
limit=${LISTOMAT_SWEEP_LIMIT:-12}
jobs=${LISTOMAT_SWEEP_JOBS:-$(nproc)}
if ! [ "$limit" -ge 0 ] 2>/dev/null || ! [ "$jobs" -ge 1 ] 2>/dev/null; then
  echo "syscall-sweep: LISTOMAT_SWEEP_LIMIT must be 0 or more, LISTOMAT_SWEEP_JOBS 1 or more" >&2
  exit 2
fi

if ! command -v strace >/dev/null; then
  echo "syscall-sweep: skipped: strace is not installed"
  exit 77
fi
if ! probe=$(strace -f -qq -o /dev/null -e inject=getppid:error=EIO:when=1 true 2>&1); then
  echo "syscall-sweep: skipped: strace cannot trace or inject here: $probe"
  exit 77
fi

started=$(date +%s%N)
work=$(mktemp -d "${TMPDIR:-/tmp}/listomat-sweep-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/boards" "$work/results"

# The master list, from configuration line 11 (a path on drive C:).
master=$(sed -n '11{s/\r$//;p;q}' "$board_source/BBS/LISTOMAT.CFG")
case $master in
  [Cc]:\\*) master=${master#??}; master=${master#\\}; master=${master//\\//} ;;
  *) echo "syscall-sweep: the master list '$master' is not on drive C:" >&2; exit 1 ;;
esac

# Runs "$@" (the program, maybe under strace) on the board $1 from C:\BBS,
# output to the file $2.
run_on_board() {
  local board=$1 log=$2
  shift 2
  (cd "$board/BBS" && exec "$@" -q -d "C=$board" LISTOMAT.CFG) </dev/null >"$log" 2>&1
}

# Every file below DIR, relative to it, one a line, sorted.
file_list() {
  (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# Night 1 starts from the original board (with its area file), night 2 from
# the board one clean run left. For each night: before/ (the board at the
# start), clean/ (after a clean run), its file list, and trace (the clean
# run under strace). Every board lives at a path of one length, so the runs
# make the same calls.
mkdir "$work/night1" "$work/night2"
cp -R "$board_source/." "$work/night1/before/"
"$areas_tool" "$work/night1/before/BBS/AREAS.TXT" "$work/night1/before/BBS/SFFAREA.DAT" >/dev/null
for night in 1 2; do
  dir=$work/night$night
  if [ "$night" -eq 2 ]; then cp -R "$work/night1/clean/." "$dir/before/"; fi
  cp -R "$dir/before/." "$work/boards/clean$night/"
  status=0
  run_on_board "$work/boards/clean$night" "$dir/clean.log" "$listomat" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "syscall-sweep: the clean run of night $night ended with status $status" >&2
    cat "$dir/clean.log" >&2
    exit 1
  fi
  mv "$work/boards/clean$night" "$dir/clean"
  file_list "$dir/clean" >"$dir/clean.files"

  cp -R "$dir/before/." "$work/boards/trace$night/"
  status=0
  run_on_board "$work/boards/trace$night" "$dir/trace.log" \
    strace -f -qq -o "$dir/trace" "$listomat" || status=$?
  if [ "$status" -ne 0 ] || ! diff -r "$dir/clean" "$work/boards/trace$night" >/dev/null; then
    echo "syscall-sweep: night $night under strace (status $status) differs from the clean run" >&2
    exit 1
  fi
  rm -rf "$work/boards/trace$night"
done

# The re-sorted areas: the directories where the clean run leaves a backup.
mapfile -t areas < <(sed -n 's|/FILE_LST\.OLD$||p' "$work/night1/clean.files")
if [ "${#areas[@]}" -eq 0 ]; then
  echo "syscall-sweep: the clean run re-sorted no area" >&2
  exit 1
fi
if ! grep -qxF "$master" "$work/night1/clean.files"; then
  echo "syscall-sweep: the clean run wrote no master list $master" >&2
  exit 1
fi
# The files a night must leave as they were: all but the re-sorted areas'
# and the master list.
for night in 1 2; do
  file_list "$work/night$night/before" | while IFS= read -r rel; do
    [ "$rel" = "$master" ] && continue
    for area in "${areas[@]}"; do
      case $rel in "$area"/*) continue 2 ;; esac
    done
    printf '%s\n' "$rel"
  done >"$work/night$night/fixed.files"
done

night_name() { if [ "$1" -eq 1 ]; then echo first; else echo later; fi; }

# Which of COUNT calls to try with the cap CAP (0: all), as 1..COUNT.
sample() {
  local count=$1 cap=$2 head i
  if [ "$cap" -eq 0 ] || [ "$count" -le "$cap" ]; then
    seq 1 "$count"
    return
  fi
  head=$((cap / 2))
  if [ "$head" -ge 1 ]; then seq 1 "$head"; fi
  for ((i = 1; i <= cap - head; i++)); do
    echo $((head + (i * (count - head) + cap - head - 1) / (cap - head)))
  done
}

# Calls per name in a trace ("PID name(args) = result"): name, how many the
# dynamic loader made before it released its library cache, how many in all.
count_calls() {
  awk '
    { line = $0; sub(/^[0-9]+ +/, "", line)
      if (!match(line, /^[a-z0-9_]+\(/)) next
      name = substr(line, 1, RLENGTH - 1); total[name]++
      if (loaded) next
      loader[name]++
      if (name == "openat" && line ~ /"\/etc\/ld\.so\.cache"/ && match(line, /= [0-9]+$/)) {
        cache_fd = substr(line, RSTART + 2)
      } else if (name == "mmap" && cache_fd != "" && cache_map == "" &&
                 index(line, ", " cache_fd ", 0) = 0x") && match(line, /= 0x[0-9a-f]+$/)) {
        cache_map = substr(line, RSTART + 2)
      } else if (name == "munmap" && cache_map != "" && index(line, "munmap(" cache_map ",") == 1) {
        loaded = 1
      }
    }
    END { for (name in total) print name, (loaded ? loader[name] + 0 : 0), total[name] }
  ' "$1" | LC_ALL=C sort
}

excluded=" execve exit_group brk futex arch_prctl set_tid_address set_robust_list rseq "
interrupted=" openat pread64 pwrite64 write close fsync fdatasync flock "
cases=$work/cases
: >"$cases"
# One line per night and system call for the report: night, call, how many
# calls the loader made, how many in all, not faulted (or the errors tried
# with how many occurrences each, "EIO:50/50").
plan=$work/plan
: >"$plan"
for night in 1 2; do
  count_calls "$work/night$night/trace" >"$work/night$night/counts"
  while read -r call loader all; do
    count=$((all - loader))
    [ "$loader" -eq 0 ] || echo "$call $loader" >>"$work/night$night/loader"
    [ "$count" -gt 0 ] || continue
    if [[ $excluded == *" $call "* ]]; then
      echo "$night $call $loader $all -" >>"$plan"
      continue
    fi
    errors=(EIO ENOSPC)
    [ "$call" = mmap ] && errors+=(ENOMEM)
    [[ $interrupted == *" $call "* ]] && errors+=(EINTR)
    tried=()
    for error in "${errors[@]}"; do
      cap=$limit
      if [ "$error" = EINTR ] && [ "$limit" -gt 0 ]; then cap=$(((limit + 3) / 4)); fi
      mapfile -t ns < <(sample "$count" "$cap")
      for n in "${ns[@]}"; do echo "$night $call $error $((loader + n))"; done >>"$cases"
      tried+=("$error:${#ns[@]}/$count")
    done
    # A host file system that takes no flags refuses RENAME_NOREPLACE and
    # RENAME_EXCHANGE with EINVAL: the naming must work without them, at
    # one rename and at every one of them ("N+": from the Nth call on), and
    # the night end as a clean one.
    if [ "$call" = renameat2 ]; then
      mapfile -t ns < <(sample "$count" "$limit")
      for n in "${ns[@]}"; do echo "$night $call EINVAL $((loader + n))"; done >>"$cases"
      echo "$night $call EINVAL $((loader + 1))+" >>"$cases"
      tried+=("EINVAL:${#ns[@]}/$count+all")
    fi
    echo "$night $call $loader $all ${tried[*]}" >>"$plan"
  done <"$work/night$night/counts"
done
total=$(wc -l <"$cases")
# Each case gets a number of six digits, and its board a name of that length,
# as the clean and traced runs' boards have.
awk '{ printf "%06d %s\n", NR, $0 }' "$cases" >"$cases.numbered"

# One case: its number, night, system call, error, occurrence. Writes
# results/<case>.status (the faulted run's status) and, when an invariant
# fails, results/<case>.fail (what went wrong and the log's tail).
sweep_case() {
  local id=$1 night=$2 call=$3 error=$4 n=$5
  local name="night$night-$call-$error-$n"
  local before=$work/night$night/before clean=$work/night$night/clean
  local board log=$work/results/$name.log rerun_log=$work/results/$name.rerun.log
  local out=$work/results/$name.fail status=0 rel area problems=()
  board=$work/boards/$id
  rm -rf "$board"
  cp -R "$before/." "$board/"

  # The shell's own word on a crashed run ("Segmentation fault") is left out.
  { run_on_board "$board" "$log" strace -f -qq -o /dev/null \
      -e inject="$call:error=$error:when=$n" "$listomat"; } 2>/dev/null || status=$?
  echo "$status" >"$work/results/$name.status"

  if grep -q '^strace: ' "$log"; then
    problems+=("SWEEP: strace itself failed: $(grep -m 1 '^strace: ' "$log")")
  fi
  # (a) what the faulted run left.
  for area in "${areas[@]}"; do
    rel=$area/SFFILES.BBS
    if [ ! -f "$board/$rel" ]; then
      if [ -f "$board/$area/FILE_LST.OLD" ]; then
        problems+=("$rel is missing: the area's entries are only in FILE_LST.OLD")
      else
        problems+=("$rel and its FILE_LST.OLD are both missing: the area's entries are lost")
      fi
    elif ! cmp -s "$board/$rel" "$before/$rel" && ! cmp -s "$board/$rel" "$clean/$rel"; then
      problems+=("$rel is neither the listing before the night nor the sorted one")
    fi
    # A backup from an earlier night is emptied, then removed, before the
    # rename: a run that fails in between leaves it empty.
    rel=$area/FILE_LST.OLD
    if [ -s "$board/$rel" ] && ! cmp -s "$board/$rel" "$before/$area/SFFILES.BBS" &&
       ! { [ -f "$before/$rel" ] && cmp -s "$board/$rel" "$before/$rel"; }; then
      problems+=("$rel is neither the area's listing nor its backup before the night")
    fi
  done
  while IFS= read -r rel; do
    if [ ! -f "$board/$rel" ]; then
      problems+=("$rel is missing")
    elif ! cmp -s "$board/$rel" "$before/$rel"; then
      problems+=("$rel was changed")
    fi
  done <"$work/night$night/fixed.files"
  # (b) the status, and a success that is one.
  if [ "$error" = EINVAL ] && [ "$status" -ne 0 ]; then
    problems+=("a file system without renameat2's flags ended the night with status $status")
  fi
  case $status in
    0 | 2 | 3 | 4 | 5 | 6 | 7 | 74 | 255) ;;
    *) if [ "$status" -gt 128 ]; then
         problems+=("the run was ended by signal $((status - 128)) (status $status)")
       else
         problems+=("the run ended with status $status")
       fi ;;
  esac
  if [ "$status" -eq 0 ] || [ "$status" -eq 74 ]; then
    for area in "${areas[@]}"; do
      for rel in "$area/SFFILES.BBS" "$area/FILE_LST.OLD"; do
        cmp -s "$board/$rel" "$clean/$rel" ||
          problems+=("the run reported success, but $rel differs from the clean run's")
      done
    done
    cmp -s "$board/$master" "$clean/$master" ||
      problems+=("the run reported success, but the master list differs from the clean run's")
  fi

  if [ -n "${LISTOMAT_KEEP_FAILED:-}" ]; then cp -R "$board" "$board.faulted"; fi
  # (c) one clean run afterwards.
  status=0
  run_on_board "$board" "$rerun_log" "$listomat" || status=$?
  if [ "$status" -ne 0 ]; then
    problems+=("the run afterwards ended with status $status: $(tail -n 1 "$rerun_log")")
  fi
  while IFS= read -r rel; do
    case $rel in
      */FILE_LST.OLD)
        area=${rel%/FILE_LST.OLD}
        [ -f "$board/$rel" ] || { problems+=("after the next run, $rel is missing"); continue; }
        cmp -s "$board/$rel" "$before/$area/SFFILES.BBS" || cmp -s "$board/$rel" "$clean/$area/SFFILES.BBS" ||
          problems+=("after the next run, $rel is neither the listing before the night nor the sorted one")
        ;;
      *)
        if [ ! -f "$board/$rel" ]; then
          problems+=("after the next run, $rel is missing")
        elif ! cmp -s "$board/$rel" "$clean/$rel"; then
          problems+=("after the next run, $rel differs from the clean run's")
        fi
        ;;
    esac
  done <"$clean.files"
  local extra
  extra=$(file_list "$board" | LC_ALL=C comm -13 "$clean.files" - | tr '\n' ' ')
  [ -z "$extra" ] || problems+=("after the next run, left behind: $extra")

  if [ "${#problems[@]}" -gt 0 ]; then
    {
      printf '    %s\n' "${problems[@]}"
      echo "    faulted run (status $(cat "$work/results/$name.status")), last lines of its log:"
      tail -n 6 "$log" | sed 's/^/      | /'
    } >"$out"
    if [ -n "${LISTOMAT_KEEP_FAILED:-}" ]; then
      mkdir -p "$LISTOMAT_KEEP_FAILED/$name"
      rm -rf "$LISTOMAT_KEEP_FAILED/$name/board"
      cp -R "$board.faulted" "$LISTOMAT_KEEP_FAILED/$name/board"
      cp "$log" "$LISTOMAT_KEEP_FAILED/$name/faulted.log"
      cp "$rerun_log" "$LISTOMAT_KEEP_FAILED/$name/rerun.log"
    fi
  else
    rm -f "$log" "$rerun_log"
  fi
  rm -rf "$board" "$board.faulted"
}

export work listomat master
export -f sweep_case run_on_board file_list
# Arrays do not pass through the environment: the areas go one a line.
printf '%s\n' "${areas[@]}" >"$work/areas"
# A case that ends abnormally leaves no status file, and the report says so.
# shellcheck disable=SC2016
xargs -P "$jobs" -L 1 bash -c 'mapfile -t areas <"$work/areas"; sweep_case "$@"' _ \
  <"$cases.numbered" || true

# The report: per night and system call, what was tried and how the runs
# ended; then every failing case.
declare -A statuses=()
failed=0
sweep_broken=0
nonzero=0
while read -r night call error n; do
  name="night$night-$call-$error-$n"
  status=$(cat "$work/results/$name.status" 2>/dev/null || echo none)
  statuses[$night $call $error]+=" $status"
  [ "$status" = 0 ] || nonzero=$((nonzero + 1))
done <"$cases"
tally() { tr ' ' '\n' | grep . | LC_ALL=C sort -n | uniq -c | awk '{ printf " %s:%s", $2, $1 }'; }
echo "syscall-sweep: swept (calls of the run proper; per error: occurrences tried, then exit status:runs):"
last_night=0
while read -r night call loader all tried; do
  if [ "$night" != "$last_night" ]; then
    echo "  night $night ($(night_name "$night")):"
    echo "    left out, the dynamic loader's calls:$(awk '{ printf " %s %s", $1, $2 }' "$work/night$night/loader" 2>/dev/null)"
    last_night=$night
  fi
  line="    $call: $((all - loader)) calls"
  [ "$loader" -eq 0 ] || line+=" (occurrences $((loader + 1))-$all)"
  if [ "$tried" = - ]; then
    line+=": not faulted"
  else
    for item in $tried; do
      error=${item%%:*}
      line+="; $error ${item#*:} ->$(tally <<<"${statuses[$night $call $error]}")"
    done
  fi
  echo "$line"
done <"$plan"

while read -r night call error n; do
  name="night$night-$call-$error-$n"
  if [ -f "$work/results/$name.fail" ]; then
    failed=$((failed + 1))
    if grep -q 'SWEEP: ' "$work/results/$name.fail"; then sweep_broken=$((sweep_broken + 1)); fi
    echo "FAIL: night $night ($(night_name "$night")), $call $error at occurrence $n:" >&2
    cat "$work/results/$name.fail" >&2
  elif [ ! -f "$work/results/$name.status" ]; then
    failed=$((failed + 1))
    echo "FAIL: night $night ($(night_name "$night")), $call $error at occurrence $n: the case did not run" >&2
  fi
done <"$cases"
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
echo "syscall-sweep: $total faulted runs in $((elapsed_ms / 1000)).$(printf '%03d' $((elapsed_ms % 1000)))s with $jobs jobs, $nonzero of them ended with a status other than 0"
if [ "$nonzero" -eq 0 ]; then
  echo "syscall-sweep: no injected fault changed a run: strace injected nothing" >&2
  exit 1
fi
if [ "$failed" -ne 0 ]; then
  echo "syscall-sweep: $failed of $total cases failed ($sweep_broken of them by a failure of strace itself)" >&2
  exit 1
fi
echo "syscall-sweep: $total faulted runs, all invariants held"
