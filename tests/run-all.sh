#!/usr/bin/env bash
# Every test of LISTOMAT in one command: installs what a fresh Debian machine
# lacks (cmake, make, g++, the xxHash and nlohmann-json libraries, GoogleTest,
# strace, logrotate for the test of the log rotation, and liburing for the
# benchmark floor's io_uring mode; apt-get as root, sudo otherwise), builds
# the program and its tests in build/ and runs them all with ctest.
#
# Usage: tests/run-all.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac

bash "$root/packaging/install-missing.sh" cmake make g++ xxhash nlohmann-json gtest strace logrotate liburing
cmake -S "$root" -B "$build" -DLISTOMAT_TESTS=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
