#!/usr/bin/env bash
# Checks the systemd units a package ships: systemd-analyze verify on the
# instance listomat@bbs of the service and the timer (any complaint fails),
# and systemd-analyze security on the service, whose exposure must stay at
# 2.0 or below. Where systemd-analyze is missing or cannot verify a unit
# here at all, it says so and skips.
#
# Usage: packaging/verify-units.sh PACKAGE.deb
set -euo pipefail
deb=${1:?usage: verify-units.sh PACKAGE.deb}

if ! command -v systemd-analyze >/dev/null; then
  echo "verify-units: systemd-analyze is not installed; the units are not checked"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A unit that cannot be wrong: if it does not verify cleanly, this machine
# cannot verify units (no systemd unit tree, no manager), and that is no
# remark on ours.
printf '[Unit]\nDescription=probe\n\n[Service]\nType=oneshot\nExecStart=/bin/true\n' \
  >"$tmp/listomat-probe.service"
if ! probe=$(systemd-analyze verify --man=no "$tmp/listomat-probe.service" 2>&1) ||
   [ -n "$probe" ]; then
  echo "verify-units: systemd-analyze verify cannot run here; the units are not checked:"
  printf '%s\n' "$probe" | sed 's/^/  /'
  exit 0
fi

dpkg-deb -x "$deb" "$tmp/root"
mkdir "$tmp/units"
cp "$tmp/root/usr/lib/systemd/system/listomat@.service" \
   "$tmp/root/usr/lib/systemd/system/listomat@.timer" "$tmp/units/"
# ExecStart and ExecStartPost (the report after the night, its failure
# ignored: "-") name /usr/bin/listomat, which exists only once the package
# is installed; the copy verified here names the package's own binary.
sed -i "s|^ExecStart=/usr/bin/listomat |ExecStart=$tmp/root/usr/bin/listomat |;
        s|^ExecStartPost=-/usr/bin/listomat |ExecStartPost=-$tmp/root/usr/bin/listomat |" \
  "$tmp/units/listomat@.service"
for line in "ExecStart=" "ExecStartPost=-"; do
  if ! grep -q "^$line$tmp/root/usr/bin/listomat " "$tmp/units/listomat@.service"; then
    echo "verify-units: the service's $line does not start with /usr/bin/listomat" >&2
    exit 1
  fi
done

status=0
report=$(systemd-analyze verify --man=no "$tmp/units/listomat@bbs.service" \
           "$tmp/units/listomat@bbs.timer" 2>&1) || status=$?
if [ "$status" -ne 0 ] || [ -n "$report" ]; then
  printf '%s\n' "$report" | sed "s|$tmp/units/||g; s|$tmp/root||g" >&2
  echo "verify-units: systemd-analyze verify finds fault with the units" >&2
  exit 1
fi
echo "verify-units: systemd-analyze verify: listomat@bbs.service and listomat@bbs.timer verify cleanly"

exposure=$(systemd-analyze security --no-pager --offline=yes "$tmp/units/listomat@bbs.service" 2>&1 |
             grep 'Overall exposure level' || true)
echo "verify-units: ${exposure#→ }"
if ! systemd-analyze security --no-pager --offline=yes --threshold=20 \
       "$tmp/units/listomat@bbs.service" >/dev/null 2>&1; then
  echo "verify-units: the service's exposure is above 2.0; its hardening has been weakened" >&2
  exit 1
fi
