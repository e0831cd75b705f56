#!/usr/bin/env bash
# Runs LISTOMAT once on the sample board: copies examples/board (drive C:) to
# a fresh scratch/board-XXXX directory under the repository root, writes the
# area file BBS/SFFAREA.DAT there from BBS/AREAS.TXT, and runs the program
# from the scratch BBS directory, so the DOS current directory is C:\BBS.
# The repository's copy of the board is never changed.
#
# Usage: examples/run-sample.sh [BUILD_DIR]
#   With no BUILD_DIR, in the source tree: installs cmake, make and g++ when
#   they are missing (apt-get as root, sudo otherwise), builds the program in
#   build-sample/ (a Release build without the tests, so no GoogleTest is
#   needed), then runs it.
#   With BUILD_DIR: runs the listomat and listomat-areas built there.
#   The copy installed with the package (/usr/share/doc/listomat/examples)
#   runs the installed listomat and listomat-areas, on a board under $TMPDIR.
# LISTOMAT_SCRATCH=DIR puts the scratch board under DIR instead.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

if [ $# -gt 0 ]; then
  build=$1
  case $build in /*) ;; *) build=$PWD/$build ;; esac
  listomat=$build/listomat
  areas_tool=$build/tools/listomat-areas
  scratch=${LISTOMAT_SCRATCH:-$root/scratch}
elif [ -f "$root/CMakeLists.txt" ]; then
  bash "$root/packaging/install-missing.sh" cmake make g++ xxhash
  build=$root/build-sample
  cmake -S "$root" -B "$build" -DLISTOMAT_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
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
cp -R "$here/board/." "$board/"
chmod -R u+w "$board"
"$areas_tool" "$board/BBS/AREAS.TXT" "$board/BBS/SFFAREA.DAT" >/dev/null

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
