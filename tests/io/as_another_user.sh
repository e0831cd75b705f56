#!/usr/bin/env bash
# The host file system's permission tests as an ordinary user. Run as root
# they are skipped (root is refused nothing), so when the tests run as root
# this runs them once more as nobody, on a copy of the test program in a
# directory nobody may read. Skipped (77) when not root or without setpriv.
set -euo pipefail
tests=$1
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
  echo "as_another_user: not root, or no setpriv: nothing to add"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$tests" "$work/listomat_tests"
mkdir "$work/tmp"
chmod 755 "$work"
chmod 1777 "$work/tmp"
cd "$work"
out=$(TMPDIR="$work/tmp" setpriv --reuid=65534 --regid=65534 --clear-groups \
  ./listomat_tests --gtest_filter='HostFileSystemTest.*' --gtest_brief=1 2>&1) || {
  echo "$out"
  exit 1
}
echo "$out" | tail -3
# The test that only an ordinary user can run must have run, not skipped.
if echo "$out" | grep -q "SKIPPED"; then
  echo "as_another_user: a test was skipped as nobody"
  exit 1
fi
