#!/usr/bin/env bash
# examples/run-sample.sh when its build fails: it has said what each stage
# does, and it names the log that holds the build's output, shows the log's
# last lines and the compiler's error (which a parallel build leaves further
# up) and exits with 1, without running anything. The script runs in a copy
# of the tree's outline, with a cmake in front of the real one that
# configures and then fails to build.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/examples" "$work/tree/packaging" "$work/bin"
cp "$source_dir/examples/run-sample.sh" "$work/tree/examples/"
cp "$source_dir/packaging/install-missing.sh" "$work/tree/packaging/"
touch "$work/tree/CMakeLists.txt"
cat >"$work/bin/cmake" <<'STUB'
#!/bin/sh
if [ "$1" = --build ]; then
  for n in $(seq 1 5); do echo "compiling file $n"; done
  echo "listing.cpp:1:1: error: the build broke here"
  for n in $(seq 6 45); do echo "compiling file $n"; done
  echo "gmake: *** [Makefile:156: all] Error 2"
  exit 2
fi
echo "-- Configuring done"
STUB
chmod +x "$work/bin/cmake"

status=0
out=$(PATH="$work/bin:$PATH" bash "$work/tree/examples/run-sample.sh" </dev/null 2>&1) || status=$?
echo "$out"
log=$work/tree/build-sample/build.log
failed=0
expect() {  # WHAT CONDITION...
  local what=$1
  shift
  if ! "$@"; then
    echo "run_sample_build_failure: $what"
    failed=1
  fi
}
has() { grep -qxF -- "$1" <<<"$out"; }
expect "exit status $status, not 1" [ "$status" -eq 1 ]
expect "no configuring line" has "run-sample: configuring a Release build in $work/tree/build-sample"
expect "no building line" has "run-sample: building listomat and listomat-areas (output in $log)"
expect "the log is not named" has "run-sample: the build failed; its output is in $log"
expect "the compiler's error is not shown" has "listing.cpp:1:1: error: the build broke here"
expect "the build's last line is not shown" has "gmake: *** [Makefile:156: all] Error 2"
expect "the log lacks the build's output" grep -qx "compiling file 1" "$log"
expect "the configuration's output is shown" bash -c '! grep -q "Configuring done" <<<"$1"' _ "$out"
expect "the build's first lines are shown" bash -c '! grep -qx "compiling file 1" <<<"$1"' _ "$out"
expect "a board was copied after the failure" [ ! -e "$work/tree/scratch" ]
exit "$failed"
