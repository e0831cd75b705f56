#!/usr/bin/env bash
# Runs LISTOMAT once on the sample board: copies examples/board (drive C:) to
# a fresh scratch/board-XXXX directory under the repository root, writes the
# area file BBS/SFFAREA.DAT there from BBS/AREAS.TXT, and runs the program
# from the scratch BBS directory, so the DOS current directory is C:\BBS.
# The repository's copy of the board is never changed.
#
# Each stage says what it does in one line.
#
# Usage: examples/run-sample.sh [BUILD_DIR]
#   With no BUILD_DIR, in the source tree: installs cmake, make and g++ when
#   they are missing (apt-get as root, sudo otherwise), builds the program in
#   build-sample/ (a Release build without the tests, so no GoogleTest is
#   needed), then runs it. The output of the configuration and the build is
#   kept in build-sample/build.log; when either fails, the script names that
#   file, shows its last lines (and the compiler's first errors) and exits
#   with 1.
#   With BUILD_DIR: runs the listomat and listomat-areas built there.
#   The copy installed with the package (/usr/share/doc/listomat/examples)
#   runs the installed listomat and listomat-areas, on a board under $TMPDIR.
# LISTOMAT_SCRATCH=DIR puts the scratch board under DIR instead.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

say() { echo "run-sample: $*"; }

# Runs a stage of the build with its output added to $log; when it fails,
# says so, names the log and shows its last lines, and the compiler's first
# errors when a parallel build has left them further up.
build_stage() {  # WHAT COMMAND...
  local what=$1
  shift
  "$@" >>"$log" 2>&1 && return
  echo "run-sample: $what failed; its output is in $log" >&2
  if ! tail -n 20 "$log" | grep -q ': error:' && grep -q ': error:' "$log"; then
    echo "run-sample: the first errors in it:" >&2
    grep -m 3 -A 2 ': error:' "$log" >&2
  fi
  echo "run-sample: its last lines:" >&2
  tail -n 20 "$log" >&2
  exit 1
}

if [ $# -gt 0 ]; then
  build=$1
  case $build in /*) ;; *) build=$PWD/$build ;; esac
  listomat=$build/listomat
  areas_tool=$build/tools/listomat-areas
  scratch=${LISTOMAT_SCRATCH:-$root/scratch}
elif [ -f "$root/CMakeLists.txt" ]; then
  say "checking for cmake, make, g++, the xxHash library and nlohmann-json, installing what is missing"
  bash "$root/packaging/install-missing.sh" cmake make g++ xxhash nlohmann-json
  build=$root/build-sample
  log=$build/build.log
  mkdir -p "$build"
  : >"$log"
  say "configuring a Release build in $build"
  build_stage "the configuration" cmake -S "$root" -B "$build" -DLISTOMAT_TESTS=OFF
  say "building listomat and listomat-areas (output in $log)"
  build_stage "the build" cmake --build "$build" -j"$(nproc)"
  listomat=$build/listomat
  areas_tool=$build/tools/listomat-areas
  scratch=${LISTOMAT_SCRATCH:-$root/scratch}
else
  listomat=$(command -v listomat || echo /usr/bin/listomat)
  areas_tool=$(command -v listomat-areas || echo /usr/bin/listomat-areas)
  scratch=${LISTOMAT_SCRATCH:-${TMPDIR:-/tmp}}
fi
for tool in "$listomat" "$areas_tool"; do
  if [ ! -x "$tool" ]; then
    echo "run-sample: $tool is missing; build first, or run examples/run-sample.sh" >&2
    echo "without arguments to build and run in one go" >&2
    exit 2
  fi
done

mkdir -p "$scratch"
board=$(mktemp -d "$scratch/board-XXXX")
say "copying the sample board to $board"
cp -R "$here/board/." "$board/"
chmod -R u+w "$board"
say "writing the area file BBS/SFFAREA.DAT from BBS/AREAS.TXT"
"$areas_tool" "$board/BBS/AREAS.TXT" "$board/BBS/SFFAREA.DAT" >/dev/null

say "running $listomat from $board/BBS, drive C: being $board"
cd "$board/BBS"
status=0
"$listomat" -d "C=$board" LISTOMAT.CFG || status=$?

# On a terminal the program clears the screen as it ends, so the summary
# comes after it.
echo "Sample board: $board (drive C:)"
echo "LISTOMAT exit status: $status"
if [ -f "$board/BBS/ALLFILES.TXT" ]; then
  echo "Master list: $board/BBS/ALLFILES.TXT"
else
  echo "Master list: not written"
fi
exit "$status"
