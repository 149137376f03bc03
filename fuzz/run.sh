#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the readers (clang, in build-fuzz/) and runs them one after
# the other: each first runs every seed of fuzz/corpus/<harness>/ and every earlier finding of
# tests/fuzz_regressions/<harness>/, then fuzzes until SECONDS have passed (default 60).
#
#   fuzz/run.sh [SECONDS] [HARNESS...]      e.g. fuzz/run.sh 600 bralin_input
#
# Prints the executions of each harness. Exits non-zero when a harness crashed, hung or found
# an invariant broken; the input is then kept in build-fuzz/fuzz/artifacts/<harness>/ and the
# report in build-fuzz/fuzz/logs/<harness>.log. To replay an input:
#   build-fuzz/fuzz/fuzz_<harness> <input file>
# New inputs that the fuzzer keeps go to build-fuzz/fuzz/corpus/<harness>/, not to the repo.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(free_format particle_files boundary_files bralin_input)
build=${FUZZ_BUILD:-$top/build-fuzz}
jobs=${JOBS:-2}

echo "== building the fuzz harnesses in $build"
cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DTESSOLA_FUZZ=ON -DTESSOLA_BUILD_TESTS=OFF \
  -DTESSOLA_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" -j "$jobs" --target fuzz_harnesses >/dev/null || {
  cmake --build "$build" -j 1 --target fuzz_harnesses
  exit 1
}

failed=0
summary=""
for h in "${harnesses[@]}"; do
  bin=$build/fuzz/fuzz_$h
  if [ ! -x "$bin" ]; then
    echo "no harness $h" >&2
    exit 2
  fi
  work=$build/fuzz/corpus/$h
  artifacts=$build/fuzz/artifacts/$h
  log=$build/fuzz/logs/$h.log
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  inputs=("$top/fuzz/corpus/$h")
  [ -d "$top/tests/fuzz_regressions/$h" ] && inputs+=("$top/tests/fuzz_regressions/$h")

  echo "== fuzz_$h: ${seconds} s"
  "$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -dict="$top/fuzz/numbers.dict" \
    -artifact_prefix="$artifacts/" "$work" "${inputs[@]}" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -1)
  [ -n "$runs" ] || runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -1)
  [ -n "$runs" ] || runs="?"
  if [ "$status" -eq 0 ]; then
    result="clean"
  else
    result="FAILED (status $status)"
    failed=1
    echo "-- fuzz_$h failed; the end of $log:"
    grep -v '^#[0-9]' "$log" | tail -40
    ls -t "$artifacts" | head -3 | sed "s|^|-- input kept: $artifacts/|"
  fi
  line=$(printf '%-16s %12s executions  %s' "$h" "$runs" "$result")
  echo "$line"
  summary+="$line"$'\n'
done

echo "== fuzz summary (${seconds} s each)"
printf '%s' "$summary"
exit $failed
