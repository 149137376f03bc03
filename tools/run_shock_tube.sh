#!/usr/bin/env bash
# From build to verdict: builds tessola, bralin and sph_compare, runs the shock tube, solves the
# same Riemann problem exactly, draws the picture and ends with the error table and the picture's
# path. Each stage prints one line; what the programs print goes to files:
#
#   1 build      cmake, the programs only (tessola, tessola_config, bralin, sph_compare); the
#                compiler's output in BUILD/build.log
#   2 tessola    in out/work/, particle files in out/data2/ (out/data1/ for the one-dimensional
#                set-up) beside it; the step count and the answer 0 (stop) on standard input; its
#                console output in out/tessola.log
#   3 bralin     on a copy of examples/tessola_tube in out/tessola_tube/, at the time of the
#                state; its console output in out/tessola_tube/bralin.log
#   4 compare    sph_compare: the report with the table in out/compare/report.txt, particle
#                data, exact profile and summary beside it; the one-dimensional tube over its
#                interior (--x-window), which its free ends have not yet disturbed; the ends of
#                the tube that tessola_config reports (--tube: the walls at x = -0.4 and 0.4, the
#                free ends at -0.8 and 0.8), so that a state after a wave has reached one is
#                compared only where the infinite-tube solution still holds
#   5 plot       out/shock_tube.png and the plot of the conservation log, out/conservation.png
#                (needs matplotlib for the Python interpreter); without it the run ends with the
#                commands that draw them. With snapshots (PARAM="snapshot_interval=20") also their
#                animation, out/shock_tube.gif (for the two-dimensional tube with the particles in
#                the x-y plane above the panels)
#
# The steps run to the time 0.2 (400 of 0.0005 in two dimensions, 80 of 0.0025 in one, the time
# step following the resolution), where the waves are still inside the tube: tessola_config, built
# with the same items, reports the set-up, the kernel, the time step, the steps, the tube's ends
# and the items that differ from the delivered configuration, which label the report and the
# picture ("delivered" when none differ). With CHECKS=delivered (`make run`) the delivered
# configuration at t = 0.2 is checked against the bounds of its measured errors (density L1 at
# most 0.025, each shock within 0.02 of the exact one); any other run only as COMPARE_ARGS asks,
# whose bounds replace the delivered ones. The compare stage names the bounds that apply.
#
# This script installs nothing: tools/setup.sh (run by ./run and `make run`) does.
#
# Environment: BUILD (build directory, default build), STEPS (default: to the time 0.2), PARAM
# (tessola configuration changes, as for `make build`), CASE (a case file: see CASE runs below),
# JOBS (parallel build jobs), RUN_DIR
# (default out), PYTHON (default /usr/bin/python3), COMPARE_ARGS (more sph_compare options, e.g.
# "--check-density-l1 0.02 --check-shock 0.004"), CHECKS (delivered or none, the default),
# SKIP_BUILD=1 (use the programs already in BUILD, whose configuration is the one they were built
# with: PARAM is then not read). Exit status: that of the first stage that
# failed, 2 when a check failed; 0 when all ran and every check passed (a missing matplotlib only
# skips the picture).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$top/$build ;; esac
run=${RUN_DIR:-$top/out}
case $run in /*) ;; *) run=$(pwd)/$run ;; esac
steps=${STEPS:-}
param=${PARAM:-}
jobs=${JOBS:-2}
python=${PYTHON:-/usr/bin/python3}
compare_args=${COMPARE_ARGS:-}
checks_wanted=${CHECKS:-none}
case $checks_wanted in delivered | none) ;; *) echo "run_shock_tube: CHECKS is delivered or none, not \"$checks_wanted\"" >&2; exit 1 ;; esac

stage() { echo "== [$1/5] $2"; }
# A path as the console shows it: relative to the current directory when it lies below it.
show() { case $1 in "$PWD"/*) echo "${1#"$PWD"/}" ;; *) echo "$1" ;; esac; }
die() { echo "run_shock_tube: $*" >&2; exit 1; }
# A number as the user set it: the shortest decimal within one single-precision step of it (the
# time 0.20000000949949026 of 400 steps of 0.0005 reads 0.2).
user_number() {
  awk -v v="$1" 'BEGIN { a = v < 0 ? -v : v; if (a == 0) { print 0; exit }
    e = int(log(a) / log(2)); if (2 ^ e > a) e--; step = 2 ^ (e - 23)
    for (d = 1; d < 17; d++) { t = sprintf("%." d "g", v); if (t - v <= step && v - t <= step) { print t; exit } }
    printf "%.17g\n", v }'
}
# die_with_log LOG MESSAGE: the message, then the last lines of the log and its path.
die_with_log() {
  { echo "run_shock_tube: $2; the last lines of $1:"; tail -n 30 "$1" | sed 's/^/    /'; } >&2
  exit 1
}

# ---- CASE runs: `make run CASE=...` -----------------------------------------------------------
# A case file of bralin (or a directory that holds one with its pr.txt, like examples/toro/test1)
# runs in tessola --case, in the configuration of PARAM (the Makefile puts the case items of DIM
# first, the one-dimensional tube with fixed smoothing lengths unless DIM=2), to its output time;
# bralin solves the same file, sph_compare compares the particles over the case's domain, and the
# picture is titled with the case's name and states. Everything goes to out/cases/NAME/:
# work/ and data1/ or data2/ (tessola), bralin/ (bralin's files), compare/ (the report, data,
# profile and summary) and NAME.png. Exit status as for the tube: 2 when a check of COMPARE_ARGS
# failed.

# case_locate CASE: sets case_file (the input file) and case_name (for the file names and the
# title) from a case file or a directory holding pr.txt and the input file it names.
case_locate() {
  local given=$1 code
  if [ -d "$given" ]; then
    [ -f "$given/pr.txt" ] || die "CASE=$given is a directory without pr.txt (the selector of bralin's case)"
    code=$(head -c 2 "$given/pr.txt")
    case_file=$given/bralin$code.ini
    [ -f "$case_file" ] || die "CASE=$given: pr.txt names the case \"$code\", but $case_file does not exist"
    case_name=$(cd "$given" && pwd)
  else
    [ -f "$given" ] || die "CASE=$given: no such case file or directory"
    case_file=$given
    case_name=$(cd "$(dirname "$given")" && pwd)/$(basename "$given")
    case_name=${case_name%.ini}
  fi
  case_file=$(cd "$(dirname "$case_file")" && pwd)/$(basename "$case_file")
  # examples/toro/test1 -> toro_test1; elsewhere the last name (a file's without .ini)
  case $case_name in
    "$top/examples/"*) case_name=${case_name#"$top/examples/"} ;;
    *) case_name=$(basename "$case_name") ;;
  esac
  case_name=${case_name//\//_}
}

# case_build: tessola, tessola_config, bralin and sph_compare with PARAM, as stage 1 of the tube.
case_build() {
  if [ "${SKIP_BUILD:-0}" = 1 ]; then
    stage 1 "build: skipped, using the programs in $build"
    return
  fi
  stage 1 "build: tessola ($param), bralin and sph_compare in $(show "$build") (compiler output: $(show "$build/build.log"))"
  mkdir -p "$build"
  { cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSOLA_SANITIZE="${SANITIZE:-OFF}" \
          -DTESSOLA_REQUIRE_TESTS=OFF -DTESSOLA_PARAM="$param" \
      && cmake --build "$build" -j "$jobs" --target tessola tessola_config bralin sph_compare; } >"$build/build.log" 2>&1 \
    || die_with_log "$build/build.log" "the build failed"
}

# case_run CASE: the whole run of a case file.
case_run() {
  local case_file case_name
  case_locate "$1"
  case_build
  local tessola=$build/solver/tessola tessola_config=$build/solver/tessola_config bralin=$build/riemann/bralin
  local sph_compare=$build/tools/sph_compare program
  for program in "$tessola" "$tessola_config" "$bralin" "$sph_compare"; do
    [ -x "$program" ] || die "$program is missing: build it first (make build)"
  done
  local dir=$run/cases/$case_name
  # What tessola will set up: the states and domain as the file writes them, the ends of the tube.
  local report line
  report=$("$tessola_config" --case "$case_file") || { echo "$report" >&2; die "the case file is refused"; }
  declare -A c=()
  while IFS= read -r line; do
    if [[ $line == *=* ]]; then c[${line%%=*}]=${line#*=}; fi
  done <<<"$report"
  local data
  data=$(basename "${c[data_dir]}")

  stage 2 "tessola --case: $case_name, ${c[particles]} particles (${c[dim]}-D, k = ${c[resolution]}) to t = ${c[end_time]} in $(show "$dir/work") (console: $(show "$dir/tessola.log"))"
  rm -rf "$dir"
  mkdir -p "$dir/work" "$dir/data1" "$dir/data2" "$dir/bralin" "$dir/compare"
  # A step count that the end time cuts short.
  (cd "$dir/work" && printf '100000000\n' | "$tessola" --case "$case_file") >"$dir/tessola.log" 2>&1 \
    || die_with_log "$dir/tessola.log" "tessola failed (exit status $?)"
  local state=$dir/$data time
  time=$(awk 'NR == 1 { print $3; exit }' "$state/f_xv.txt")

  stage 3 "bralin: the exact solution of the same file in $(show "$dir/bralin")"
  local code
  code=$(basename "$case_file" .ini)
  code=${code#bralin}
  [ ${#code} = 2 ] || code=01
  printf '%s\n' "$code" >"$dir/bralin/pr.txt"
  cp "$case_file" "$dir/bralin/bralin$code.ini"
  local bralin_status=0
  (cd "$dir/bralin" && "$bralin") >"$dir/bralin/bralin.log" 2>&1 || bralin_status=$?
  local exact_line=(--bralin "$dir/bralin/bralin$code.out")
  case $bralin_status in
    0) ;;
    3) echo "   bralin's Newton-Raphson iteration did not converge (exit status 3): the picture draws sph_compare's exact solution"
       exact_line=(--profile "$dir/compare/profile.txt") ;;
    *) die_with_log "$dir/bralin/bralin.log" "bralin failed (exit status $bralin_status)" ;;
  esac

  # The comparison over the domain; --tube says where the solution of the infinite tube no longer
  # holds.
  local tube_arg=(--tube "${c[tube]}")
  local configuration=()
  [ -n "${c[changes]}" ] && configuration=(--configuration "${c[changes]}")
  stage 4 "compare: $(show "$state") over the domain ${c[domain]/,/ <= x <= } against the exact solution at t = $time (report and data in $(show "$dir/compare"))"
  local compare_status=0
  # shellcheck disable=SC2086  # COMPARE_ARGS is a list of options
  "$sph_compare" --left "${c[left]}" --right "${c[right]}" --gamma "${c[gamma]}" --diaphragm "${c[diaphragm]}" \
    --x-window "${c[domain]}" "${tube_arg[@]}" "${configuration[@]}" --data "$dir/compare/particles.txt" \
    --profile "$dir/compare/profile.txt" --summary "$dir/compare/summary.txt" $compare_args \
    "$state" >"$dir/compare/report.txt" || compare_status=$?
  case $compare_status in
    0) ;;
    3) compare_status=2 ;;  # a check of COMPARE_ARGS failed: the run's status 2, after the picture
    *) cat "$dir/compare/report.txt"; die "the comparison failed (sph_compare exit status $compare_status)" ;;
  esac

  local picture=$dir/$case_name.png
  stage 5 "plot: $(show "$picture")"
  local title="$case_name: left (${c[left]//,/, }), right (${c[right]//,/, }), gamma ${c[gamma]}, diaphragm ${c[diaphragm]}"
  local draw=("$python" "$top/tools/plot_shock_tube.py" "$dir/compare/particles.txt" "${exact_line[@]}"
              --title "$title" "${configuration[@]}" -o "$picture")
  echo
  cat "$dir/compare/report.txt"
  echo
  if "$python" -c 'import matplotlib' >/dev/null 2>&1; then
    if "${draw[@]}" >"$dir/plot.log" 2>&1; then
      echo "== picture: $(show "$picture")"
    else
      echo "run_shock_tube: the plot failed:" >&2
      sed 's/^/    /' "$dir/plot.log" >&2
      [ "$compare_status" -eq 0 ] && compare_status=1
    fi
  else
    echo "No picture: matplotlib is not installed for $python. Draw it with:"
    printf ' %q' "${draw[@]}"
    echo
  fi
  return "$compare_status"
}

if [ -n "${CASE:-}" ]; then
  status=0
  case_run "$CASE" || status=$?
  exit "$status"
fi
# ---- end of CASE runs ---------------------------------------------------------------------------

# 1. Build.
if [ "${SKIP_BUILD:-0}" = 1 ]; then
  stage 1 "build: skipped, using the programs in $build"
else
  stage 1 "build: tessola, tessola_config, bralin and sph_compare in $(show "$build") (compiler output: $(show "$build/build.log"))"
  mkdir -p "$build"
  { cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSOLA_SANITIZE="${SANITIZE:-OFF}" \
          -DTESSOLA_REQUIRE_TESTS=OFF -DTESSOLA_PARAM="$param" \
      && cmake --build "$build" -j "$jobs" --target tessola tessola_config bralin sph_compare; } >"$build/build.log" 2>&1 \
    || die_with_log "$build/build.log" "the build failed"
fi
tessola=$build/solver/tessola
tessola_config=$build/solver/tessola_config
bralin=$build/riemann/bralin
sph_compare=$build/tools/sph_compare
for program in "$tessola" "$tessola_config" "$bralin" "$sph_compare"; do
  [ -x "$program" ] || die "$program is missing: build it first (make build)"
done

# The configuration of the build, as tessola_config (built with the same items) reports it: the
# set-up, the kernel, the time step and the steps that reach the comparison time, the data
# directory, and the items that make it out of the delivered one (model choices by name).
report_lines=$("$tessola_config") || die "$tessola_config failed (exit status $?)"
declare -A config=()
while IFS= read -r line; do
  if [[ $line == *=* ]]; then config[${line%%=*}]=${line#*=}; fi
done <<<"$report_lines"
for key in setup kernel_type dt end_time steps data_dir changes; do
  [ -n "${config[$key]+set}" ] || die "$tessola_config did not report $key"
done
case ${config[setup]} in one_d) half=0.8 ;; *) half=0.4 ;; esac
data=$(basename "${config[data_dir]}")
dt=$(awk -v dt="${config[dt]}" 'BEGIN { printf "%g", dt }')
case ${config[kernel_type]} in
  cubic_spline) kernel="cubic spline" ;;
  quintic_spline) kernel="quintic spline" ;;
  *) kernel=Gaussian ;;
esac
# `changes` names the configuration; `physics` holds the items that change the computed state
# (not the output cadence, the records, the capacities or the threads).
changes="" physics=""
for item in ${config[changes]}; do
  case ${item%%=*} in
    threads) continue ;;
    snapshot_interval | conservation_log | conservation_log_rows | status_interval | save_interval | \
      monitored_particle | interaction_statistics | maxn | max_interaction) ;;
    *) physics+="${physics:+ }$item" ;;
  esac
  changes+="${changes:+ }$item"
done
# The time the comparison is made at, and the steps that reach it.
target_time=${config[end_time]}
steps_to_target=${config[steps]}
[ -n "$steps" ] || steps=$steps_to_target
# With CHECKS=delivered (what `make run` passes) the delivered physics at the target time is
# checked against the bounds of its measured errors; other runs only as COMPARE_ARGS asks. The
# compare stage names the bounds that apply: those of COMPARE_ARGS replace the delivered ones
# (sph_compare takes the last value of an option).
checks=()
density_bound="" shock_bound="" unchecked=""
if [ "$checks_wanted" = delivered ] && [ -z "$physics" ] && [ "$steps" = "$steps_to_target" ]; then
  checks=(--check-density-l1 0.025 --check-shock 0.02)
  density_bound=0.025 shock_bound=0.02
elif [ "$checks_wanted" != delivered ]; then
  unchecked="no checks asked for"
elif [ -z "$physics" ]; then
  unchecked="no checks at $steps steps: the bounds are those of the delivered run at t = $target_time ($steps_to_target steps)"
else
  unchecked="no checks: the bounds are those of the delivered configuration"
fi
previous=""
read -r -a compare_words <<<"$compare_args"
for word in "${compare_words[@]}"; do
  case $previous in
    --check-density-l1) density_bound=$word ;;
    --check-shock) shock_bound=$word ;;
  esac
  case $word in
    --check-density-l1=*) density_bound=${word#*=} ;;
    --check-shock=*) shock_bound=${word#*=} ;;
  esac
  previous=$word
done
bounds=""
[ -n "$density_bound" ] && bounds="density L1 <= $density_bound"
[ -n "$shock_bound" ] && bounds+="${bounds:+, }shocks within $shock_bound"
if [ -z "$bounds" ]; then
  checks_note=$unchecked
elif [ ${#checks[@]} -gt 0 ]; then
  checks_note="checks: $bounds"
else
  checks_note="checks of COMPARE_ARGS: $bounds"
fi
# The label of the state: the items of the build, or "delivered".
configuration=(--configuration "${changes:-delivered}")
# The ends of the tube, from which sph_compare tells when the waves have reached them.
tube=()
[ -n "${config[tube]:-}" ] && tube=(--tube "${config[tube]}")

# 2. The particle solver.
# A Courant run (time_step_control=cfl, as scheme=adaptive sets it) chooses its own steps and stops
# at its end time by itself: the step count it is given is only a bound.
courant=""
case " ${config[changes]} " in *" time_step_control=cfl "*) courant=yes ;; esac
if [ -n "$courant" ]; then
  stage 2 "tessola: to t = $target_time with the Courant time step in $(show "$run/work"), files in $(show "$run/$data") (console: $(show "$run/tessola.log"))"
else
  stage 2 "tessola: $steps time steps of $dt in $(show "$run/work"), files in $(show "$run/$data") (console: $(show "$run/tessola.log"))"
fi
mkdir -p "$run/work" "$run/data1" "$run/data2"
# The snapshots of an earlier run would join this run's series.
rm -f "$run/$data"/snap*_xv.txt "$run/$data"/snap*_state.txt "$run/$data"/snap*_other.txt
(cd "$run/work" && printf '%s\n0\n' "$steps" | "$tessola") >"$run/tessola.log" 2>&1 \
  || die_with_log "$run/tessola.log" "tessola failed (exit status $?)"
state=$run/$data
[ -s "$state/f_xv.txt" ] || die "tessola wrote no $state/f_xv.txt"
time=$(awk 'NR == 1 { print $3; exit }' "$state/f_xv.txt")
# The picture names the steps the run took and the Courant factor in place of a fixed step.
if [ -n "$courant" ]; then
  factor=$(sed -n 's/^ Time step: the Courant step, C = \([0-9.eE+-]*\).*/\1/p' "$run/tessola.log" | head -n 1)
  dt="Courant, C = ${factor:-?}"
  taken=$(sed -n 's/.* is reached after \([0-9]*\) steps.*/\1/p' "$run/tessola.log" | head -n 1)
  [ -n "$taken" ] && steps=$taken
fi

# 3. The exact solver on the matching case, sampled at the time of the state. Its x runs from 0:
#    the tube of the two-dimensional set-up is tessola's x from -0.4 to 0.4, that of the
#    one-dimensional set-up from -0.8 to 0.8.
stage 3 "bralin: the exact solution at t = $(user_number "$time") in $(show "$run/tessola_tube")"
rm -rf "$run/tessola_tube"
mkdir -p "$run/tessola_tube"
cp "$top/examples/tessola_tube/pr.txt" "$run/tessola_tube/"
cells=$(awk -v half="$half" 'BEGIN { printf "%d", 2000 * half }')
awk -v t="$time" -v half="$half" -v cells="$cells" '
  NR == 1 { print 2 * half "       domain_length"; next }
  NR == 2 { print half "       diaphragm"; next }
  NR == 3 { print cells "       cells"; next }
  NR == 5 { print t "       output_time: the time of the particle state"; next }
  { print }' "$top/examples/tessola_tube/bralin02.ini" >"$run/tessola_tube/bralin02.ini"
bralin_status=0
(cd "$run/tessola_tube" && "$bralin") >"$run/tessola_tube/bralin.log" 2>&1 || bralin_status=$?
exact_line=(--bralin "$run/tessola_tube/bralin02.out" --bralin-shift "-$half")
case $bralin_status in
  0) ;;
  3) # Its files hold the solution of the last pressure: the picture takes sph_compare's instead.
     echo "   bralin's Newton-Raphson iteration did not converge (exit status 3, $(show "$run/tessola_tube/bralin.log")):" \
          "the picture draws the exact solution of sph_compare"
     exact_line=(--profile "$run/compare/profile.txt") ;;
  *) die_with_log "$run/tessola_tube/bralin.log" "bralin failed (exit status $bralin_status)" ;;
esac

# The one-dimensional tube has free ends (x = -0.8 and 0.8) that expand into empty space. The
# rarefactions they start run inward at the sound speeds sqrt(1.4 p / rho) of the two gases, 1.183
# on the left and 1.003 on the right, so only the interior between them holds the solution of the
# Riemann problem. The particles feel such a front ahead of it, by a distance that grows with time
# (measured by 0.001 of density: 0.026 at t = 0.02, 0.051 at t = 0.2, 0.057 at t = 0.28 on the left;
# up to 0.034 on the right); the margin 0.03 + 0.15 t keeps clear of it: -0.503 to 0.539 at t = 0.2.
window=()
if [ "$data" = data1 ]; then
  bounds=$(awk -v t="$time" 'BEGIN { m = 0.03 + 0.15 * t; lo = -0.8 + sqrt(1.4) * t + m;
                                    hi = 0.8 - sqrt(1.4 * 0.1795 / 0.25) * t - m; if (lo < hi) printf "%.3f,%.3f", lo, hi }')
  [ -n "$bounds" ] && window=(--x-window "$bounds")
fi
# Beyond the window the exact line means nothing: the picture takes sph_compare's over the window.
[ ${#window[@]} -gt 0 ] && [ "$bralin_status" = 0 ] && exact_line=(--profile "$run/compare/profile.txt")

# 4. The comparison.
where="${window[1]:+ in $(echo "${window[1]}" | sed 's/,/ <= x <= /')}"
stage 4 "compare: $(show "$state")$where against the exact solution, $checks_note (report and data in $(show "$run/compare"))"
mkdir -p "$run/compare"
report=$run/compare/report.txt
compare_status=0
# shellcheck disable=SC2086  # COMPARE_ARGS is a list of options
"$sph_compare" --data "$run/compare/particles.txt" --profile "$run/compare/profile.txt" \
  --summary "$run/compare/summary.txt" "${window[@]}" "${tube[@]}" "${configuration[@]}" "${checks[@]}" \
  $compare_args "$state" >"$report" || compare_status=$?
case $compare_status in
  0) ;;
  3) compare_status=2 ;;  # a check failed: the run's status 2, after the picture
  *) cat "$report"; die "the comparison failed (sph_compare exit status $compare_status)" ;;
esac

# 5. The picture, the plot of the conservation log, and the animation of the snapshots.
snapshot_files=("$state"/snap*_xv.txt)
[ -e "${snapshot_files[0]}" ] || snapshot_files=()
conservation_log=$state/conservation.csv
[ -s "$conservation_log" ] || conservation_log=""
figures="$(show "$run/shock_tube.png")"
[ -n "$conservation_log" ] && figures+=", the conservation log: $(show "$run/conservation.png")"
[ ${#snapshot_files[@]} -gt 0 ] && figures+=", and the animation of the ${#snapshot_files[@]} snapshots: $(show "$run/shock_tube.gif")"
stage 5 "plot: $figures"
draw=("$python" "$top/tools/plot_shock_tube.py" "$run/compare/particles.txt" "${exact_line[@]}"
      --kernel "$kernel" --dt "$dt" --steps "$steps" "${configuration[@]}" -o "$run/shock_tube.png")
draw_log=("$python" "$top/tools/plot_conservation.py" "$conservation_log" "${configuration[@]}"
          -o "$run/conservation.png")
# The animation of the two-dimensional tube shows the particles in the x-y plane above its panels.
xy=()
[ "${config[setup]}" = two_d ] && xy=(--xy)
animate=("$python" "$top/tools/animate_shock_tube.py" "$state" --sph-compare "$sph_compare"
         --compare-args "${window[*]} ${tube[*]}" "${xy[@]}" --kernel "$kernel" --dt "$dt" "${configuration[@]}"
         -o "$run/shock_tube.gif")
# figure WHAT LOG COMMAND...: runs the command of one figure; its output goes to LOG, shown when it
# fails (the run's status is then 1, unless a check failed).
drawn=()
figure() {
  local what=$1 log=$2
  shift 2
  if "$@" >"$log" 2>&1; then
    drawn+=("== $what: $(show "$(tail -n 1 "$log")")")
  else
    echo "run_shock_tube: the $what failed:" >&2
    sed 's/^/    /' "$log" >&2
    [ "$compare_status" -eq 0 ] && compare_status=1
  fi
}
have_matplotlib=0
"$python" -c 'import matplotlib' >/dev/null 2>&1 && have_matplotlib=1
if [ "$have_matplotlib" = 1 ]; then
  [ ${#snapshot_files[@]} -gt 0 ] && figure animation "$run/animate.log" "${animate[@]}"
  [ -n "$conservation_log" ] && figure "conservation log" "$run/conservation.log" "${draw_log[@]}"
  figure picture "$run/plot.log" "${draw[@]}"
fi

# The report of the comparison, then the figures, the picture last.
echo
cat "$report"
echo
for line in "${drawn[@]}"; do echo "$line"; done
if [ "$have_matplotlib" = 0 ]; then
  echo "No picture: matplotlib is not installed for $python."
  if [ "$python" = /usr/bin/python3 ]; then
    echo "tools/setup.sh installs it (Debian's python3-matplotlib; root or sudo, network). Then draw it with:"
  else
    echo "Install matplotlib for that interpreter, or use PYTHON=/usr/bin/python3 after tools/setup.sh. Then:"
  fi
  printf ' %q' "${draw[@]}"
  echo
  if [ -n "$conservation_log" ]; then
    echo "the plot of the conservation log with:"
    printf ' %q' "${draw_log[@]}"
    echo
  fi
  if [ ${#snapshot_files[@]} -gt 0 ]; then
    echo "and the animation with:"
    printf ' %q' "${animate[@]}"
    echo
  fi
fi
exit "$compare_status"
