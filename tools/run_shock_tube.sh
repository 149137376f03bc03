#!/usr/bin/env bash
# Runs the tessola shock tube in run/: the program works in run/work/ and writes its particle
# files to run/data1/ or run/data2/ beside it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$top/$build ;; esac
steps=${STEPS:-400}
run=$top/run

mkdir -p "$run/work" "$run/data1" "$run/data2"
echo "== tessola: $steps time steps in $run/work (particle files in $run/data2)"
cd "$run/work"
printf '%s\n0\n' "$steps" | "$build/solver/tessola"
