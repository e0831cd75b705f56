#!/usr/bin/env bash
# Runs LISTOMAT once on the sample board: copies examples/board (drive C:) to
# a fresh scratch/board-XXXX directory under the repository root, writes the
# area file BBS/SFFAREA.DAT there from BBS/AREAS.TXT, and runs the program
# from the scratch BBS directory, so the DOS current directory is C:\BBS.
# The repository's copy of the board is never changed.
#
# Usage: examples/run-sample.sh [BUILD_DIR]     (default: build)
# LISTOMAT_SCRATCH=DIR puts the scratch board under DIR instead.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac

listomat=$build/listomat
areas_tool=$build/tools/listomat-areas
for tool in "$listomat" "$areas_tool"; do
  if [ ! -x "$tool" ]; then
    echo "run-sample: $tool is missing; build first:" >&2
    echo "  cmake -S . -B build && cmake --build build -j" >&2
    exit 2
  fi
done

scratch=${LISTOMAT_SCRATCH:-$root/scratch}
mkdir -p "$scratch"
board=$(mktemp -d "$scratch/board-XXXX")
cp -R "$here/board/." "$board/"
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
