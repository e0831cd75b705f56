#!/usr/bin/env bash
# Installs, from Debian's packages, those of the named tools that this
# machine lacks: with apt-get as root, through sudo otherwise. Nothing is
# installed when all are there.
#
# Usage: packaging/install-missing.sh TOOL...
#   cmake, make, g++   the build
#   gtest              GoogleTest and GoogleMock (libgtest-dev libgmock-dev)
#   xxhash             the content hash of the program (libxxhash-dev)
#   nlohmann-json      the JSON of the report (nlohmann-json3-dev, headers only)
#   dpkg-dev           dpkg-buildflags and dpkg-shlibdeps, for the package
#   lintian            the package's check
#   strace             the system-call fault sweep among the tests
#   liburing           the benchmark floor's io_uring mode and its test
#                      (liburing-dev; the program never needs it)
#   logrotate          the test of the package's log rotation
#   clang-14           clang 14 with its libFuzzer and sanitizer runtimes, for
#                      the fuzz targets (clang-14 libclang-rt-14-dev)
set -euo pipefail

missing=()
for tool in "$@"; do
  case $tool in
    cmake | make | g++ | lintian | strace)
      command -v "$tool" >/dev/null || missing+=("$tool") ;;
    dpkg-dev)
      command -v dpkg-shlibdeps >/dev/null && command -v dpkg-buildflags >/dev/null ||
        missing+=(dpkg-dev) ;;
    logrotate)
      command -v logrotate >/dev/null || [ -x /usr/sbin/logrotate ] || missing+=(logrotate) ;;
    gtest)
      [ -f /usr/include/gtest/gtest.h ] && [ -f /usr/include/gmock/gmock.h ] ||
        missing+=(libgtest-dev libgmock-dev) ;;
    xxhash)
      [ -f /usr/include/xxhash.h ] || missing+=(libxxhash-dev) ;;
    nlohmann-json)
      [ -f /usr/include/nlohmann/json.hpp ] || missing+=(nlohmann-json3-dev) ;;
    liburing)
      [ -f /usr/include/liburing.h ] || missing+=(liburing-dev) ;;
    clang-14)
      command -v clang++-14 >/dev/null &&
        compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-$(uname -m).a" >/dev/null ||
        missing+=(clang-14 libclang-rt-14-dev) ;;
    *)
      echo "install-missing: no rule for '$tool'" >&2
      exit 2 ;;
  esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$EUID" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-missing: not root and no sudo; install as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "install-missing: installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
