#!/usr/bin/env bash
# Builds the fuzz targets with clang 14 as libFuzzer binaries (AddressSanitizer
# and UBSan) and fuzzes each for SECONDS (default 30), starting from its
# committed corpus. New inputs and any failing input stay in the build
# directory, under fuzz/found/ and fuzz/failed/; a failing input belongs in
# fuzz/corpus/<target>/ once it is understood. Installs what it lacks (cmake,
# make, clang 14 and its fuzzer runtime, GoogleTest) as the other scripts do,
# through packaging/install-missing.sh: apt-get as root, sudo otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${LISTOMAT_FUZZ_BUILD:-build-fuzz}
targets=(fuzz_configuration fuzz_dos_path fuzz_line_reader fuzz_entry_layout fuzz_entry_name)

# The fuzz targets are part of the build with the tests, hence GoogleTest.
bash packaging/install-missing.sh cmake make clang-14 gtest xxhash nlohmann-json

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DLISTOMAT_FUZZ=ON -DLISTOMAT_SANITIZE=ON \
  -DLISTOMAT_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# The targets fuzz side by side, each for the same wall-clock time.
fuzz_one() {  # TARGET: its status in $build/fuzz/TARGET.status
  local t=$1 found="$build/fuzz/found/$1" failed_dir="$build/fuzz/failed/$1"
  local log="$build/fuzz/$1.log" status=0
  mkdir -p "$found" "$failed_dir"
  local options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$failed_dir/")
  # Line too long needs lines of more than 32,766 characters.
  [ "$t" = fuzz_line_reader ] && options+=(-max_len=40000)
  "$build/fuzz/$t" "${options[@]}" "$found" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  echo "$status" >"$build/fuzz/$t.status"
}
for t in "${targets[@]}"; do fuzz_one "$t" & done
wait

passed=0
failed=0
for t in "${targets[@]}"; do
  log="$build/fuzz/$t.log"
  if [ "$(cat "$build/fuzz/$t.status")" = 0 ]; then
    passed=$((passed + 1))
    echo "$t: $(grep -m1 '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs, no failure"
  else
    failed=$((failed + 1))
    echo "$t: FAILED, input kept in $build/fuzz/failed/$t"
    grep -E 'property failed|ERROR: |SUMMARY' "$log" || tail -n 40 "$log"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
