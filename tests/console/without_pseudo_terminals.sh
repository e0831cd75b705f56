#!/usr/bin/env bash
# The tests where no pseudo-terminal can be made, as in a container or a
# build chroot without /dev/pts: every test must pass or skip with the
# reason, none may go on without its terminal. Runs the test program in a
# mount namespace of its own whose /dev/pts is an empty directory. Skipped
# (77) when not root or where no such namespace can be made.
set -euo pipefail
tests=$1
if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null ||
   ! unshare --mount true 2>/dev/null; then
  echo "without_pseudo_terminals: not root, or no mount namespace: nothing to add"
  exit 77
fi
status=0
out=$(unshare --mount --propagation private sh -c \
  'mount -t tmpfs none /dev/pts && exec "$0" --gtest_brief=1' "$tests" 2>&1) || status=$?
echo "$out" | tail -n 12
if [ "$status" -ne 0 ]; then
  echo "without_pseudo_terminals: the tests failed without pseudo-terminals (status $status)"
  exit 1
fi
skipped=$(echo "$out" | grep -c '^no pseudo-terminal to be had: ' || true)
if [ "$skipped" -eq 0 ]; then
  echo "without_pseudo_terminals: a pseudo-terminal could still be made: nothing shown"
  exit 77
fi
echo "without_pseudo_terminals: $skipped tests skipped for want of a pseudo-terminal"
