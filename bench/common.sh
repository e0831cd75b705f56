# Sourced by bench/run.sh and bench/ab.sh: what both time runs with. Needs
# $peak (listomat-peak), $root (the source tree) and a log function.

# Peak memory: the time program where there is one, else our own wrapper.
measure_peak() {  # PEAKFILE COMMAND...
  local out=$1
  shift
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M -o "$out" "$@"
  else
    "$peak" "$out" "$@"
  fi
}

# The median of the numbers on standard input.
median() {
  sort -g | awk '{v[NR] = $1} END {
    if (NR == 0) exit 1
    if (NR % 2) m = v[(NR + 1) / 2]; else m = (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.6f", m }'
}

# The directory a place's boards go in: disk or tmpfs.
place_dir() {
  case $1 in
    disk) echo "${BENCH_DIR:-$root/scratch}" ;;
    tmpfs) echo "${BENCH_TMPFS:-/dev/shm}" ;;
    *) log "unknown place $1 (disk or tmpfs)"; exit 2 ;;
  esac
}
