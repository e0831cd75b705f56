#!/usr/bin/env bash
# Builds the Debian package as Debian builds its own: a Release build with
# the compiler and linker flags of dpkg-buildflags (all hardening on: stack
# protector, _FORTIFY_SOURCE, relro and bind-now), no tests, then
# cpack -G DEB, then lintian when it is there. Ends by naming the package.
# Installs cmake, make, g++ and dpkg-dev when they are missing (apt-get as
# root, sudo otherwise).
#
# Usage: packaging/build-deb.sh [BUILD_DIR]     (default: build-deb)
# Extra cmake arguments in LISTOMAT_CMAKE_ARGS, e.g.
#   LISTOMAT_CMAKE_ARGS='-DLISTOMAT_MAINTAINER=Jo Sysop <jo@example.net>'
# (one argument; it is not split).
# lintian failing on an error or a warning fails the script; its remarks of
# the info level are shown and explained in doc/design.md.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build-deb}
case $build in /*) ;; *) build=$PWD/$build ;; esac

# What a fresh Debian machine lacks for the build and the package.
bash "$root/packaging/install-missing.sh" cmake make g++ xxhash nlohmann-json dpkg-dev

# The flags are taken in the source tree, so that -ffile-prefix-map maps it.
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

extra=()
[ -n "${LISTOMAT_CMAKE_ARGS:-}" ] && extra+=("$LISTOMAT_CMAKE_ARGS")
# The shared C++ runtime, as Debian's packages link it, so the system's
# security fixes of it reach the program.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLISTOMAT_TESTS=OFF \
  -DLISTOMAT_STATIC_CXX_RUNTIME=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "${extra[@]}"
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB)
deb=$(ls -t "$build"/listomat_*.deb | head -n 1)

if command -v lintian >/dev/null; then
  # Root is how CI and a fresh machine run it; lintian's note on that is
  # not a remark on the package.
  report=$(lintian --info --display-info --pedantic --color never "$deb" 2>&1 |
             grep -v '^running with root privileges is not recommended!$' || true)
  [ -n "$report" ] && printf '%s\n' "$report"
  if printf '%s\n' "$report" | grep -q '^[EW]: '; then
    echo "build-deb: lintian finds errors or warnings in $deb" >&2
    exit 1
  fi
  echo "build-deb: lintian: no errors, no warnings"
else
  echo "build-deb: lintian is not installed; the package is not checked"
fi
echo "Package: $deb"
