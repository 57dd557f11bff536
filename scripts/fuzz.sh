#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of
# seconds (default 60), starting from the committed seed corpus. Fails when a
# target finds a crash, a leak, a timeout or a mismatch.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWENDRIX_FUZZ=ON -DWENDRIX_GUI=OFF -DWENDRIX_TESTS=OFF -DWENDRIX_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_targets -j "$(nproc)"
status=0
for target in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  work=build-fuzz/corpus/$name
  artifacts=build-fuzz/artifacts/$name
  mkdir -p "$work" "$artifacts"
  echo "-- $name, $seconds s"
  if "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$name" >"$artifacts/log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$artifacts/log" || true
  else
    tail -n 40 "$artifacts/log"
    # The input itself, so that a failure seen only in a log can be replayed:
    # base64 -d > input && build-fuzz/fuzz/NAME_fuzz input
    for input in "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-*; do
      if [ -f "$input" ]; then
        echo "$(basename "$input") in base64: $(base64 -w0 "$input")"
      fi
    done
    echo "fuzz target $name failed; the input is in $artifacts" >&2
    status=1
  fi
done
exit $status
