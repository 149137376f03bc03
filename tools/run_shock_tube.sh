#!/usr/bin/env bash
# From build to verdict: builds tessola, bralin and sph_compare, runs the shock tube, solves the
# same Riemann problem exactly, draws the picture and ends with the error table and the picture's
# path. Each stage prints one line; what the programs print goes to files:
#
#   1 build      cmake, the three programs only; the compiler's output in BUILD/build.log
#   2 tessola    in out/work/, particle files in out/data2/ (out/data1/ for the one-dimensional
#                set-up) beside it; the step count and the answer 0 (stop) on standard input; its
#                console output in out/tessola.log
#   3 bralin     on a copy of examples/tessola_tube in out/tessola_tube/, at the time of the
#                state; its console output in out/tessola_tube/bralin.log
#   4 compare    sph_compare: the report with the table in out/compare/report.txt, particle
#                data, exact profile and summary beside it
#   5 plot       out/shock_tube.png (needs matplotlib for the Python interpreter); without it the
#                run ends with the command that draws the picture
#
# This script installs nothing: tools/setup.sh (run by ./run and `make run`) does.
#
# Environment: BUILD (build directory, default build), STEPS (default 400), PARAM (tessola
# configuration changes, as for `make build`), JOBS (parallel build jobs), RUN_DIR (default
# out), PYTHON (default /usr/bin/python3), COMPARE_ARGS (more sph_compare options, e.g.
# "--check-density-l1 0.02 --check-shock 0.004"), SKIP_BUILD=1 (use the programs already in
# BUILD). Exit status: that of the first stage that failed; 0 when all ran (a missing
# matplotlib only skips the picture).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$top/$build ;; esac
run=${RUN_DIR:-$top/out}
case $run in /*) ;; *) run=$(pwd)/$run ;; esac
steps=${STEPS:-400}
param=${PARAM:-}
jobs=${JOBS:-2}
python=${PYTHON:-/usr/bin/python3}
compare_args=${COMPARE_ARGS:-}

stage() { echo "== [$1/5] $2"; }
# A path as the console shows it: relative to the current directory when it lies below it.
show() { case $1 in "$PWD"/*) echo "${1#"$PWD"/}" ;; *) echo "$1" ;; esac; }
die() { echo "run_shock_tube: $*" >&2; exit 1; }
# die_with_log LOG MESSAGE: the message, then the last lines of the log and its path.
die_with_log() {
  { echo "run_shock_tube: $2; the last lines of $1:"; tail -n 30 "$1" | sed 's/^/    /'; } >&2
  exit 1
}

# The configuration of the run, from PARAM: data directory, time step and kernel.
data=data2 dt=0.0005 kernel=Gaussian
for item in ${param//;/ }; do
  case $item in
    tube_setup=one_d) data=data1 dt=0.0025 ;;
    tube_setup=two_d) data=data2 dt=0.0005 ;;
    kernel_type=1) kernel="cubic spline" ;;
    kernel_type=2) kernel=Gaussian ;;
    kernel_type=3) kernel="quintic spline" ;;
  esac
done

# 1. Build.
if [ "${SKIP_BUILD:-0}" = 1 ]; then
  stage 1 "build: skipped, using the programs in $build"
else
  stage 1 "build: tessola, bralin and sph_compare in $(show "$build") (compiler output: $(show "$build/build.log"))"
  mkdir -p "$build"
  { cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSOLA_SANITIZE="${SANITIZE:-OFF}" \
          -DTESSOLA_REQUIRE_TESTS=OFF -DTESSOLA_PARAM="$param" \
      && cmake --build "$build" -j "$jobs" --target tessola bralin sph_compare; } >"$build/build.log" 2>&1 \
    || die_with_log "$build/build.log" "the build failed"
fi
tessola=$build/solver/tessola
bralin=$build/riemann/bralin
sph_compare=$build/tools/sph_compare
for program in "$tessola" "$bralin" "$sph_compare"; do
  [ -x "$program" ] || die "$program is missing: build it first (make build)"
done

# 2. The particle solver.
stage 2 "tessola: $steps time steps of $dt in $(show "$run/work"), files in $(show "$run/$data") (console: $(show "$run/tessola.log"))"
mkdir -p "$run/work" "$run/data1" "$run/data2"
(cd "$run/work" && printf '%s\n0\n' "$steps" | "$tessola") >"$run/tessola.log" 2>&1 \
  || die_with_log "$run/tessola.log" "tessola failed (exit status $?)"
state=$run/$data
[ -s "$state/f_xv.txt" ] || die "tessola wrote no $state/f_xv.txt"
time=$(awk 'NR == 1 { print $3; exit }' "$state/f_xv.txt")

# 3. The exact solver on the matching case, sampled at the time of the state. Its x runs from 0:
#    the tube of the two-dimensional set-up is tessola's x from -0.4 to 0.4, that of the
#    one-dimensional set-up from -0.8 to 0.8.
stage 3 "bralin: the exact solution at t = $time in $(show "$run/tessola_tube")"
rm -rf "$run/tessola_tube"
mkdir -p "$run/tessola_tube"
cp "$top/examples/tessola_tube/pr.txt" "$run/tessola_tube/"
half=0.4 cells=800
[ "$data" = data1 ] && half=0.8 cells=1600
awk -v t="$time" -v half="$half" -v cells="$cells" '
  NR == 1 { print 2 * half "       domain_length"; next }
  NR == 2 { print half "       diaphragm"; next }
  NR == 3 { print cells "       cells"; next }
  NR == 5 { print t "       output_time: the time of the particle state"; next }
  { print }' "$top/examples/tessola_tube/bralin02.ini" >"$run/tessola_tube/bralin02.ini"
(cd "$run/tessola_tube" && "$bralin") >"$run/tessola_tube/bralin.log" 2>&1 \
  || die_with_log "$run/tessola_tube/bralin.log" "bralin failed (exit status $?)"

# 4. The comparison.
stage 4 "compare: $(show "$state") against the exact solution (report and data in $(show "$run/compare"))"
mkdir -p "$run/compare"
report=$run/compare/report.txt
compare_status=0
# shellcheck disable=SC2086  # COMPARE_ARGS is a list of options
"$sph_compare" --data "$run/compare/particles.txt" --profile "$run/compare/profile.txt" \
  --summary "$run/compare/summary.txt" $compare_args "$state" >"$report" || compare_status=$?
if [ "$compare_status" -eq 1 ]; then
  cat "$report"
  die "the comparison failed"
fi

# 5. The picture.
stage 5 "plot: $(show "$run/shock_tube.png")"
picture=""
draw=("$python" "$top/tools/plot_shock_tube.py" "$run/compare/particles.txt"
      --bralin "$run/tessola_tube/bralin02.out" --bralin-shift "-$half"
      --kernel "$kernel" --dt "$dt" --steps "$steps" -o "$run/shock_tube.png")
have_matplotlib=0
"$python" -c 'import matplotlib' >/dev/null 2>&1 && have_matplotlib=1
if [ "$have_matplotlib" = 1 ]; then
  if "${draw[@]}" >"$run/plot.log" 2>&1; then
    picture=$run/shock_tube.png
  else
    echo "run_shock_tube: the plot failed:" >&2
    sed 's/^/    /' "$run/plot.log" >&2
    [ "$compare_status" -eq 0 ] && compare_status=1
  fi
fi

# The report of the comparison, then the picture.
echo
cat "$report"
echo
if [ -n "$picture" ]; then
  echo "== picture: $(show "$picture")"
elif [ "$have_matplotlib" = 0 ]; then
  echo "No picture: matplotlib is not installed for $python."
  if [ "$python" = /usr/bin/python3 ]; then
    echo "tools/setup.sh installs it (Debian's python3-matplotlib; root or sudo, network). Then draw it with:"
  else
    echo "Install matplotlib for that interpreter, or use PYTHON=/usr/bin/python3 after tools/setup.sh. Then:"
  fi
  printf ' %q' "${draw[@]}"
  echo
fi
exit "$compare_status"
