#!/usr/bin/env bash
# The example environment file of a board's nightly run is read by two
# readers: systemd (EnvironmentFile= of listomat@.service, whose ExecStart
# splits $LISTOMAT_OPTIONS at whitespace and keeps ${LISTOMAT_CONFIG} one
# word) and a cron line's sh (". FILE", then $LISTOMAT_OPTIONS unquoted and
# "$LISTOMAT_CONFIG" quoted). Both must give listomat the same words:
#   - sh sources the file without a complaint and gets the drive map, the
#     configuration's name and the report after the night (off) the README
#     documents;
#   - every line keeps to the rule the file states, under which the two
#     readers cannot differ (double-quoted values of plain characters: no
#     quote, backslash, $, backquote or wildcard, which one reader would
#     take literally and the other not);
#   - where systemd's environment.d generator is installed, it reads the
#     file with systemd's own parser of environment files and must find the
#     same values as sh.
#
# Usage: packaging/env_file_test.sh board.conf
set -euo pipefail
export LC_ALL=C
file=${1:?usage: env_file_test.sh board.conf}
faults=0
fault() { echo "env_file_test: $*" >&2; faults=$((faults + 1)); }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The words each variable gives listomat, one to a line, as the cron line's
# sh hands them over.
words_of_sh() {
  env -i PATH=/usr/bin:/bin sh -c '
    set -eu
    . "$1"
    printf "OPTIONS %s\n" $LISTOMAT_OPTIONS
    printf "CONFIG %s\n" "$LISTOMAT_CONFIG"
    printf "REPORT %s\n" "$LISTOMAT_REPORT"' sh "$1"
}
if ! sh_words=$(words_of_sh "$file" 2>"$tmp/sh.err") || [ -s "$tmp/sh.err" ]; then
  fault "sh cannot source $file:"
  sed 's/^/  /' "$tmp/sh.err" >&2
fi
expected='OPTIONS -q
OPTIONS -d
OPTIONS C=/srv/bbs
OPTIONS -d
OPTIONS D=/mnt/cdrom
CONFIG LISTOMAT.CFG
REPORT off'
[ "$sh_words" = "$expected" ] ||
  fault "sh reads other words than -q -d C=/srv/bbs -d D=/mnt/cdrom, LISTOMAT.CFG and off:
$sh_words"

# The rule: a blank line, a comment with no backslash at its end (systemd
# would join the next line to it), or NAME="VALUE" of plain characters.
line_number=0
while IFS= read -r line || [ -n "$line" ]; do
  line_number=$((line_number + 1))
  case $line in
    '' | '#'*[!\\] | '#') continue ;;
    '#'*) fault "$file:$line_number: a comment ends in a backslash" ;;
    *) printf '%s\n' "$line" |
         grep -Eq '^LISTOMAT_(OPTIONS|CONFIG|REPORT)="[A-Za-z0-9 _.,:=/+@%-]*"$' ||
         fault "$file:$line_number: not NAME=\"VALUE\" of plain characters: $line" ;;
  esac
done <"$file"

# systemd's reading, where its generator of the environment.d files is here.
generator=/usr/lib/systemd/user-environment-generators/30-systemd-environment-d-generator
if [ -x "$generator" ]; then
  mkdir -p "$tmp/config/environment.d"
  cp "$file" "$tmp/config/environment.d/50-board.conf"
  # It prints NAME=VALUE lines of what it read, a value with a space in
  # double quotes; plain values come back as they were.
  systemd_values=$(env -i XDG_CONFIG_HOME="$tmp/config" "$generator" |
                     sed -n 's/^LISTOMAT_\(OPTIONS\|CONFIG\|REPORT\)=\(.*\)$/\1=\2/p' |
                     sed 's/^\([A-Z]*\)="\(.*\)"$/\1=\2/')
  sh_values=$(env -i PATH=/usr/bin:/bin sh -c '
    . "$1"
    printf "OPTIONS=%s\nCONFIG=%s\nREPORT=%s\n" "$LISTOMAT_OPTIONS" "$LISTOMAT_CONFIG" \
      "$LISTOMAT_REPORT"' sh "$file" 2>/dev/null) || true
  [ "$(sort <<<"$systemd_values")" = "$(sort <<<"$sh_values")" ] ||
    fault "systemd reads other values than sh:
systemd: $systemd_values
sh:      $sh_values"
  systemd_checked=", and systemd reads the same values"
else
  systemd_checked="; systemd's reading not checked ($generator is not installed)"
fi

if [ "$faults" -gt 0 ]; then
  echo "env_file_test: $faults faults" >&2
  exit 1
fi
echo "env_file_test: sh sources $file into the words of the drive map, the configuration and the report${systemd_checked}"
