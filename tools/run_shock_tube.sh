#!/usr/bin/env bash
# From build to verdict: builds tessola, bralin and sph_compare, runs the shock tube, solves the
# same Riemann problem exactly, prints the error table and draws the picture.
#
#   1 build      cmake, the three programs only
#   2 tessola    in run/work/, particle files in run/data2/ (run/data1/ for the one-dimensional
#                set-up) beside it; the step count and the answer 0 (stop) on standard input
#   3 bralin     on a copy of examples/tessola_tube in run/tessola_tube/, at the time of the state
#   4 compare    sph_compare: the table on the console; particle data, exact profile and summary
#                in run/compare/
#   5 plot       run/shock_tube.png (needs matplotlib for the Python interpreter)
#
# Environment: BUILD (build directory, default build), STEPS (default 400), PARAM (tessola
# configuration changes, as for `make build`), JOBS (parallel build jobs), RUN_DIR (default
# run), PYTHON (default /usr/bin/python3), COMPARE_ARGS (more sph_compare options, e.g.
# "--check-density-l1 0.02 --check-shock 0.004"), SKIP_BUILD=1 (use the programs already in
# BUILD). Exit status: that of the first stage that failed; 0 when all ran (a missing
# matplotlib only skips the picture).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$top/$build ;; esac
run=${RUN_DIR:-$top/run}
case $run in /*) ;; *) run=$(pwd)/$run ;; esac
steps=${STEPS:-400}
param=${PARAM:-}
jobs=${JOBS:-2}
python=${PYTHON:-/usr/bin/python3}
compare_args=${COMPARE_ARGS:-}

stage() { echo; echo "== [$1/5] $2"; }
die() { echo "run_shock_tube: $*" >&2; exit 1; }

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
  stage 1 "build: tessola, bralin and sph_compare in $build"
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSOLA_SANITIZE="${SANITIZE:-OFF}" \
        -DTESSOLA_PARAM="$param" >/dev/null
  cmake --build "$build" -j "$jobs" --target tessola bralin sph_compare
fi
tessola=$build/solver/tessola
bralin=$build/riemann/bralin
sph_compare=$build/tools/sph_compare
for program in "$tessola" "$bralin" "$sph_compare"; do
  [ -x "$program" ] || die "$program is missing: build it first (make build)"
done

# 2. The particle solver.
stage 2 "tessola: $steps time steps of $dt in $run/work (particle files in $run/$data)"
mkdir -p "$run/work" "$run/data1" "$run/data2"
(cd "$run/work" && printf '%s\n0\n' "$steps" | "$tessola") || die "tessola failed (exit status $?)"
state=$run/$data
[ -s "$state/f_xv.txt" ] || die "tessola wrote no $state/f_xv.txt"
time=$(awk 'NR == 1 { print $3; exit }' "$state/f_xv.txt")

# 3. The exact solver on the matching case, sampled at the time of the state. Its x runs from 0:
#    the tube of the two-dimensional set-up is tessola's x from -0.4 to 0.4, that of the
#    one-dimensional set-up from -0.8 to 0.8.
stage 3 "bralin: the exact solution of the same tube at t = $time in $run/tessola_tube"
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
(cd "$run/tessola_tube" && "$bralin") || die "bralin failed (exit status $?)"

# 4. The comparison.
stage 4 "compare: the particles of $state against the exact solution"
mkdir -p "$run/compare"
compare_status=0
# shellcheck disable=SC2086  # COMPARE_ARGS is a list of options
"$sph_compare" --data "$run/compare/particles.txt" --profile "$run/compare/profile.txt" \
  --summary "$run/compare/summary.txt" $compare_args "$state" || compare_status=$?
[ "$compare_status" -eq 1 ] && die "the comparison failed"

# 5. The picture.
stage 5 "plot: $run/shock_tube.png"
picture=""
if ! "$python" -c 'import matplotlib' 2>/dev/null; then
  sudo=none
  if [ "$(id -u)" -eq 0 ]; then
    sudo=""
  elif command -v sudo >/dev/null 2>&1; then
    if [ -t 0 ]; then sudo=sudo; elif sudo -n true 2>/dev/null; then sudo="sudo -n"; fi
  fi
  if [ "$sudo" != none ] && command -v apt-get >/dev/null 2>&1 && [ "$python" = /usr/bin/python3 ]; then
    echo "matplotlib is missing: installing python3-matplotlib with apt-get"
    $sudo apt-get update -qq || true
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends python3-matplotlib \
      || echo "run_shock_tube: apt-get could not install python3-matplotlib"
  fi
fi
if "$python" -c 'import matplotlib' 2>/dev/null; then
  "$python" "$top/tools/plot_shock_tube.py" "$run/compare/particles.txt" \
    --bralin "$run/tessola_tube/bralin02.out" --bralin-shift "-$half" \
    --kernel "$kernel" --dt "$dt" --steps "$steps" -o "$run/shock_tube.png" >/dev/null \
    && picture=$run/shock_tube.png || echo "run_shock_tube: the plot failed"
else
  echo "No picture: matplotlib is not installed for $python."
  echo "On Debian or Ubuntu install it with:  sudo apt-get install python3-matplotlib"
  echo "then draw the picture with:"
  echo "  $python tools/plot_shock_tube.py $run/compare/particles.txt --profile $run/compare/profile.txt -o $run/shock_tube.png"
fi

echo
echo "== done: table above; particle data, exact profile and summary in $run/compare/"
if [ -n "$picture" ]; then
  echo "== picture: $picture"
fi
exit "$compare_status"
