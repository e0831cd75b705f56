#!/usr/bin/env bash
# The Debian package on this machine, from install to purge, as an operator
# uses it:
#   - apt-get installs it; Depends names exactly the packages of the
#     libraries the installed binaries need (objdump -p, resolved by ldd and
#     dpkg -S); /var/log/listomat and the conffile /etc/logrotate.d/listomat
#     are there, and no unit of the package is enabled;
#   - the manual page's cron line (the README's is the same line) runs the
#     sample board as a board user bbs, into the log root made for it, then
#     again after a forced rotation of the installed logrotate file, into
#     the new log; without that log it cannot start and says so on standard
#     error; and as root, which makes the log itself;
#   - listomat@bbs.timer is enabled as the operator enables it, and a timer
#     stamp laid beside it as systemd lays one after a run; a record of
#     deb-systemd-helper's is made for the template timer; installing the
#     package again, as an upgrade does, keeps the link and the operator's
#     mode of /var/log/listomat;
#   - removal keeps the links and the logs, purge leaves nothing of the
#     package: no file of its dpkg -L list, no enable link, no record of
#     deb-systemd-helper, no timer stamp, no /var/log/listomat. The
#     operator's /etc/listomat/bbs.conf stays.
# It needs root, dpkg and apt-get, and a machine with no package listomat,
# no user bbs and no /srv/bbs, /etc/listomat or /var/log/listomat of its
# own; elsewhere it says why and skips. What it made is removed at the end,
# whatever the outcome.
#
# Usage: packaging/package_test.sh PACKAGE.deb
set -euo pipefail
export LC_ALL=C
deb=${1:?usage: package_test.sh PACKAGE.deb}
case $deb in /*) ;; *) deb=$PWD/$deb ;; esac
skip() { echo "package_test: skipped: $*"; exit 0; }
faults=0
fault() { echo "package_test: $*" >&2; faults=$((faults + 1)); }

[ "$(id -u)" -eq 0 ] || skip "not root; the test installs and purges the package"
command -v dpkg >/dev/null && command -v apt-get >/dev/null || skip "no dpkg or apt-get here"
installed() { dpkg-query -W -f='${Status}' listomat 2>/dev/null | grep -q 'installed\|config-files'; }
! installed || skip "a package listomat is on this machine; the test would replace and purge it"
! getent passwd bbs >/dev/null || skip "a user bbs is on this machine"
for path in /srv/bbs /etc/listomat /var/log/listomat; do
  [ ! -e "$path" ] || skip "$path is on this machine"
done
# Links, records and stamps of the units' names, which the test makes.
unit_traces() {
  find /etc/systemd/system /var/lib/systemd/deb-systemd-helper-enabled \
    -name 'listomat@*' 2>/dev/null || true
  ls -d /var/lib/systemd/timers/stamp-listomat@* 2>/dev/null || true
}
[ -z "$(unit_traces)" ] || skip "units named listomat@ are enabled or recorded here: $(unit_traces)"

tmp=$(mktemp -d)
log=           # the board's log, once the cron line's board is set up
made_dirs=()   # directories the test makes outside its own, removed at the end if empty
make_dir() {
  local dir
  for dir in "$@"; do
    [ -d "$dir" ] && continue
    make_dir "$(dirname "$dir")"
    mkdir "$dir"
    made_dirs=("$dir" "${made_dirs[@]}")
  done
}
cleanup() {
  set +e
  installed && { dpkg --purge listomat >/dev/null 2>&1 || true; }
  rm -rf /srv/bbs /etc/listomat /var/log/listomat "$tmp"
  unit_traces | while read -r trace; do rm -rf "$trace"; done
  if getent passwd bbs >/dev/null; then userdel bbs >/dev/null 2>&1 || true; fi
  if getent group bbs >/dev/null; then groupdel bbs >/dev/null 2>&1 || true; fi
  for dir in "${made_dirs[@]}"; do rmdir "$dir" 2>/dev/null || true; done
}
trap cleanup EXIT

# The package that holds a file, looked up under the names dpkg may know it
# by on a merged /usr.
owner_of() {
  local name
  for name in "$1" "${1#/usr}" "/usr$1" "$(readlink -f "$1")" "$(readlink -f "$1" | sed 's|^/usr||')"; do
    dpkg-query -S "$name" 2>/dev/null |
      sed -n 's/^\([a-z0-9][a-z0-9.+-]*\)\(:[a-z0-9]*\)\{0,1\}: .*/\1/p' | head -n 1 | grep . && return 0
  done
  return 1
}

# The packages of the libraries that the installed binaries name, each
# library where the dynamic loader finds it.
needed_packages() {
  local binary soname path
  while read -r binary; do
    [ "$(head -c 4 "$binary" | tail -c 3)" = ELF ] || continue
    ldd "$binary" >"$tmp/ldd"
    for soname in $(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }'); do
      path=$(awk -v name="$soname" '$1 == name && $2 == "=>" { print $3 }
               $1 ~ "/" name "$" { print $1 }' "$tmp/ldd" | head -n 1)
      if [ -z "$path" ]; then
        fault "$binary: ldd does not find $soname"
      elif ! owner_of "$path"; then
        fault "$binary: no package holds $path ($soname)"
      fi
    done
  done < <(grep '^/usr/s\{0,1\}bin/' "$tmp/files")
}

check_depends() {
  if ! command -v objdump >/dev/null; then
    echo "package_test: objdump is not installed; Depends is not checked"
    return
  fi
  local needed depends
  needed=$(needed_packages | sort -u)
  depends=$(dpkg-query -W -f='${Pre-Depends},${Depends}\n' listomat | tr ',' '\n' |
              sed 's/([^)]*)//g; s/|.*//; s/:[a-z0-9]*//; s/ //g' | grep . | sort -u)
  if [ -z "$needed" ] || [ "$needed" != "$depends" ]; then
    fault "Depends names $(tr '\n' ' ' <<<"$depends")but the binaries need $(tr '\n' ' ' <<<"$needed")"
  fi
}

check_installed() {
  local mode
  mode=$(stat -c '%U:%G %a' /var/log/listomat 2>/dev/null || true)
  [ "$mode" = "root:adm 755" ] || fault "/var/log/listomat is '$mode', not root:adm 755"
  dpkg-query -W -f='${Conffiles}\n' listomat | grep -q '^ /etc/logrotate.d/listomat ' ||
    fault "/etc/logrotate.d/listomat is not a conffile"
  if command -v logrotate >/dev/null || [ -x /usr/sbin/logrotate ]; then
    if ! PATH=$PATH:/usr/sbin logrotate -d -s "$tmp/state" /etc/logrotate.d/listomat >"$tmp/lr" 2>&1 ||
       grep -qi '^error' "$tmp/lr"; then
      fault "logrotate -d finds fault with /etc/logrotate.d/listomat: $(cat "$tmp/lr")"
    fi
  fi
  [ -z "$(find /etc/systemd/system -name 'listomat@*' 2>/dev/null)" ] ||
    fault "the install enabled a unit: $(find /etc/systemd/system -name 'listomat@*')"
  listomat --version >/dev/null || fault "the installed listomat does not run"
}

# A line of the installed manual page, as man shows it: the lines that
# start with the pattern, their roff escapes undone.
man_lines() {
  zcat /usr/share/man/man1/listomat.1.gz | sed 's/\\-/-/g; s/\\e/\\/g; s/\\&//g' |
    grep -- "$1" || true
}

# Runs a command line as cron runs it for USER: /bin/sh -c, a bare
# environment, no input. Its standard output and error go to $tmp/out.
as_cron() { # USER COMMAND
  runuser -u "$1" -- env -i HOME=/ LOGNAME="$1" PATH=/usr/bin:/bin SHELL=/bin/sh \
    /bin/sh -c "$2" </dev/null >"$tmp/out" 2>&1
}

# One night of the board from the cron line as USER: it ends normally, says
# nothing outside its log, and the log then holds NIGHTS normal ends.
night_as() { # USER NIGHTS
  local status=0 nights
  as_cron "$1" "$command" || status=$?
  [ "$status" -eq 0 ] || fault "the cron line run as $1 ends with $status: $(cat "$tmp/out")"
  [ ! -s "$tmp/out" ] || fault "the cron line run as $1 writes outside its log: $(cat "$tmp/out")"
  nights=$(grep -c 'LISTOMAT ends: normal end, exit status 0' "$log" 2>/dev/null || true)
  [ "$nights" = "$2" ] || fault "after the run as $1 the log holds $nights normal ends, not $2"
}

check_cron_line() {
  local readme install_log owner
  command=$(man_lines '^0 3 \* \* \* ')
  readme=$(grep '^ *0 3 \* \* \* ' /usr/share/doc/listomat/README.md | sed 's/^ *//' || true)
  install_log=$(man_lines '^install .* /var/log/listomat/bbs.log$')
  if [ "$(wc -l <<<"$command")" -ne 1 ] || [ "$command" != "$readme" ] ||
     [ "$(wc -l <<<"$install_log")" -ne 1 ]; then
    fault "the manual page's cron line and log line, and the README's cron line, are not one each and alike:
$command
$readme
$install_log"
    return
  fi
  command=${command#0 3 \* \* \* }
  log=/var/log/listomat/bbs.log

  # The board user, the sample board as drive C: in /srv/bbs, its
  # environment file as the README copies it, the CD-ROM's mount point.
  useradd --system --user-group --no-create-home --home-dir / --shell /usr/sbin/nologin bbs
  make_dir /srv/bbs
  cp -R /usr/share/doc/listomat/examples/board/. /srv/bbs/
  listomat-areas /srv/bbs/BBS/AREAS.TXT /srv/bbs/BBS/SFFAREA.DAT >/dev/null
  chown -R bbs:bbs /srv/bbs
  install -D -m 644 /usr/share/doc/listomat/examples/board.conf /etc/listomat/bbs.conf
  make_dir /mnt/cdrom

  if as_cron bbs "$command" || [ -e "$log" ] || ! grep -q "$log" "$tmp/out"; then
    fault "without its log the board user's cron line does not fail naming it on standard error: $(cat "$tmp/out")"
  fi
  sh -c "$install_log"
  night_as bbs 1
  owner=$(stat -c %U /srv/bbs/BBS/ALLFILES.TXT 2>/dev/null || true)
  [ "$owner" = bbs ] || fault "the master list belongs to '$owner', not bbs"

  if command -v logrotate >/dev/null || [ -x /usr/sbin/logrotate ]; then
    PATH=$PATH:/usr/sbin logrotate -f -s "$tmp/state" /etc/logrotate.d/listomat ||
      fault "a forced rotation of /etc/logrotate.d/listomat fails"
    owner=$(stat -c '%U:%G %a' "$log" 2>/dev/null || true)
    [ "$owner" = "bbs:adm 640" ] || fault "the rotated log is made anew as '$owner', not bbs:adm 640"
    grep -q 'LISTOMAT ends: normal end' "$log.1" 2>/dev/null || fault "$log.1 does not hold the first night"
    night_as bbs 1
  else
    echo "package_test: logrotate is not installed; the rotation is not run"
  fi

  rm -f "$log" "$log".*
  night_as root 1
}

# The operator enables a board's timer: systemctl enable, which links it
# without a running systemd too; where systemctl is missing, the same link
# by hand. A timer that has run leaves a stamp. deb-systemd-helper enables
# no instance of a template, but keeps a record of the template it enabled.
enable_the_units() {
  local wants=/etc/systemd/system/timers.target.wants
  if systemctl --version >/dev/null 2>&1; then
    systemctl enable listomat@bbs.timer >"$tmp/out" 2>&1 ||
      fault "systemctl enable listomat@bbs.timer fails: $(cat "$tmp/out")"
  else
    make_dir "$wants"
    ln -s /usr/lib/systemd/system/listomat@.timer "$wants/listomat@bbs.timer"
  fi
  [ -L "$wants/listomat@bbs.timer" ] || fault "listomat@bbs.timer has no link in $wants"
  make_dir /var/lib/systemd/timers
  touch /var/lib/systemd/timers/stamp-listomat@bbs.timer
  DPKG_MAINTSCRIPT_PACKAGE=listomat deb-systemd-helper enable listomat@.timer >/dev/null 2>&1 || true
  [ -e /var/lib/systemd/deb-systemd-helper-enabled/listomat@.timer.dsh-also ] ||
    fault "deb-systemd-helper keeps no record of listomat@.timer"
}

# The package installed again over itself, as an upgrade is: the board's
# timer stays enabled, and the operator's mode of the log directory stays.
check_reinstall() {
  chmod 750 /var/log/listomat
  dpkg -i "$deb" >"$tmp/out" 2>&1 || fault "installing the package again fails: $(cat "$tmp/out")"
  [ -L /etc/systemd/system/timers.target.wants/listomat@bbs.timer ] ||
    fault "installing the package again disables listomat@bbs.timer"
  [ "$(stat -c %a /var/log/listomat)" = 750 ] ||
    fault "installing the package again resets the operator's mode of /var/log/listomat"
}

# What of the package is still on the machine: files of its list, enable
# links, records, stamps and logs, one to a line.
leftovers() {
  local path
  while read -r path; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then
      case $path in *listomat*) echo "$path" ;; esac
    elif [ -e "$path" ] || [ -L "$path" ]; then
      echo "$path"
    fi
  done <"$tmp/files"
  unit_traces
  ls -d /var/log/listomat 2>/dev/null || true
}

check_remove_and_purge() {
  dpkg --remove listomat >"$tmp/out" 2>&1 || fault "dpkg --remove fails: $(cat "$tmp/out")"
  [ ! -e /usr/bin/listomat ] || fault "the removal leaves /usr/bin/listomat"
  for path in /etc/logrotate.d/listomat /etc/systemd/system/timers.target.wants/listomat@bbs.timer \
              ${log:+"$log"}; do
    [ -e "$path" ] || [ -L "$path" ] || fault "the removal takes $path, which only a purge should"
  done
  dpkg --purge listomat >"$tmp/out" 2>&1 || fault "dpkg --purge fails: $(cat "$tmp/out")"
  ! installed || fault "dpkg still knows listomat after the purge"
  leftovers >"$tmp/left"
  [ ! -s "$tmp/left" ] || fault "the purge leaves:
$(cat "$tmp/left")"
  [ -z "$log" ] || [ -f /etc/listomat/bbs.conf ] ||
    fault "the purge took the operator's /etc/listomat/bbs.conf"
}

echo "package_test: installing $deb"
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$tmp/apt.log" 2>&1; then
  cat "$tmp/apt.log" >&2
  echo "package_test: apt-get cannot install $deb" >&2
  exit 1
fi
dpkg -L listomat >"$tmp/files"

check_depends
check_installed
check_cron_line
enable_the_units
check_reinstall
check_remove_and_purge

if [ "$faults" -gt 0 ]; then
  echo "package_test: $faults faults" >&2
  exit 1
fi
echo "package_test: installed, the cron line run as bbs and as root, rotated, enabled, installed again, removed and purged: nothing left"
