#!/usr/bin/env bash
# The package's logrotate file (/etc/logrotate.d/listomat) on a log
# directory of its own: logrotate -d finds no fault in it, and rotations
# forced with a state file of the test's own keep what the file says:
#   - a board's log is renamed and made anew with its owner, group and mode,
#     so the board's user can still append to it; the old night stays
#     readable, the newest old log uncompressed, the older ones gzipped;
#   - an empty log is not rotated, at most four old logs are kept, and a
#     file not named *.log is left alone;
#   - without -f, a log over the size limit is rotated before its week is up,
#     a smaller one is not;
#   - a missing log directory is no error.
# As root the logs belong to another user (nobody), as a board's do.
# Skipped (77) where logrotate is not installed.
#
# Usage: packaging/logrotate_test.sh LOGROTATE_FILE
set -euo pipefail
export LC_ALL=C
conf=${1:?usage: logrotate_test.sh LOGROTATE_FILE}
logrotate=$(command -v logrotate || true)
[ -n "$logrotate" ] || [ ! -x /usr/sbin/logrotate ] || logrotate=/usr/sbin/logrotate
if [ -z "$logrotate" ]; then
  echo "logrotate_test: logrotate is not installed; skipped (packaging/install-missing.sh logrotate)"
  exit 77
fi
faults=0
fault() { echo "logrotate_test: $*" >&2; faults=$((faults + 1)); }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"

# The file as shipped names /var/log/listomat; the copy names the test's.
logs=$tmp/logs
grep -q '^/var/log/listomat/\*\.log {$' "$conf" ||
  { echo "logrotate_test: $conf does not rotate /var/log/listomat/*.log" >&2; exit 1; }
sed "s|^/var/log/listomat/|$logs/|" "$conf" >"$tmp/listomat"
rotate() { "$logrotate" -s "$tmp/state" "$@" "$tmp/listomat" 2>&1; }

if ! report=$("$logrotate" -d -s "$tmp/state" "$conf" 2>&1) ||
   grep -qi '^error' <<<"$report"; then
  fault "logrotate -d finds fault with $conf:"
  printf '%s\n' "$report" | sed 's/^/  /' >&2
fi
if ! report=$(rotate -f); then
  fault "a forced rotation with no log directory fails: $report"
fi

mkdir -m 755 "$logs"
owner=$(id -u):$(id -g)
[ "$(id -u)" -eq 0 ] && owner=65534:65534
make_log() { # NAME TEXT
  printf '%s' "$2" >"$logs/$1"
  chown "$owner" "$logs/$1"
  chmod 640 "$logs/$1"
}
make_log bbs.log $'night 1\n'
make_log quiet.log ''
printf 'notes\n' >"$logs/notes.txt"

report=$(rotate -f) || fault "the first forced rotation fails: $report"
[ -f "$logs/bbs.log" ] && [ ! -s "$logs/bbs.log" ] || fault "bbs.log is not made anew, empty"
attributes=$(stat -c '%u:%g %a' "$logs/bbs.log" 2>/dev/null || true)
[ "$attributes" = "$owner 640" ] ||
  fault "the new bbs.log is '$attributes', not '$owner 640' as the old one was"
[ "$(cat "$logs/bbs.log.1" 2>/dev/null)" = "night 1" ] || fault "bbs.log.1 does not hold night 1"
[ ! -e "$logs/quiet.log.1" ] || fault "the empty quiet.log was rotated"
[ -f "$logs/notes.txt" ] && ! ls "$logs"/notes.txt.* >/dev/null 2>&1 || fault "notes.txt was rotated"

printf 'night 2\n' >>"$logs/bbs.log"
report=$(rotate -f) || fault "the second forced rotation fails: $report"
[ "$(cat "$logs/bbs.log.1" 2>/dev/null)" = "night 2" ] || fault "bbs.log.1 does not hold night 2"
[ "$(gzip -dc "$logs/bbs.log.2.gz" 2>/dev/null)" = "night 1" ] ||
  fault "bbs.log.2.gz does not hold night 1, compressed"

for night in 3 4 5 6; do
  printf 'night %s\n' "$night" >>"$logs/bbs.log"
  rotate -f >/dev/null || fault "forced rotation $night fails"
done
kept=$(cd "$logs" && ls bbs.log.* 2>/dev/null | tr '\n' ' ' || true)
[ "$kept" = "bbs.log.1 bbs.log.2.gz bbs.log.3.gz bbs.log.4.gz " ] ||
  fault "the old logs kept are '$kept', not four"

# The size limit, without -f: the state file now says rotated today.
make_log small.log $'a night\n'
make_log big.log ''
truncate -s 21M "$logs/big.log"
rotate >/dev/null || true    # records small.log and big.log as seen today
rotate >/dev/null || fault "an unforced rotation fails"
ls "$logs"/big.log.1* >/dev/null 2>&1 || fault "a log of 21 MB is not rotated before its week is up"
! ls "$logs"/small.log.1* >/dev/null 2>&1 || fault "a small log is rotated before its week is up"

if [ "$faults" -gt 0 ]; then
  echo "logrotate_test: $faults faults" >&2
  exit 1
fi
echo "logrotate_test: $conf rotates each board's log keeping its owner and mode; empty logs stay, four old logs kept, over 20 MB rotated early"
