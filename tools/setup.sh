#!/usr/bin/env bash
# Installs the Debian packages that the project's commands need, only those that are missing.
# ./run, ./test, `make run`, `make test` and .ci/run call it first.
#
#   tools/setup.sh [run|test|ci]     install what is missing for the profile (default run)
#   tools/setup.sh --list PROFILE    print the apt-get install line of the profile's packages
#
# The profiles add up: run (build the three programs, draw the picture), test (also the test
# and benchmark libraries and the Python tools' packages), ci (also clang and its runtime for
# the sanitizer and fuzz stages).
#
# Installs as root or through `sudo -n`, one package at a time with a line each, without the
# recommended packages; apt's output is added to SETUP_LOG (default build/setup.log). The package
# lists are updated only when apt does not know a package or a download fails. Prints nothing
# when nothing is missing. Where it cannot install (no root and no password-less sudo, no
# apt-get, no network), prints the apt-get install line of what is missing and exits with 1.
set -uo pipefail

# The one list of packages: profile, package, and what it adds on a minimal Debian 12 system
# when installed in this order: MB to download and MB on disk as apt-get reports them (for
# python3-matplotlib also the 165 MB of Python files compiled when it is installed).
PACKAGES="
run   make                 0.4    2
run   cmake                 23   85
run   g++                   64  260
run   libcli11-dev         0.1  0.4
run   python3-matplotlib    99  730
test  libgtest-dev           1    5
test  libbenchmark-dev     0.1    1
test  python3-meshio         1    6
ci    clang                 49  250
ci    libclang-rt-14-dev     7   60
"

say() { echo "set-up: $*"; }

# The packages of a profile, in the order of the list.
profile_packages() {
  local want=$1 profile package rest level
  case $want in run) level=1 ;; test) level=2 ;; ci) level=3 ;; *) return 1 ;; esac
  while read -r profile package rest; do
    [ -n "$package" ] || continue
    case $profile in
      run) [ "$level" -ge 1 ] && echo "$package" ;;
      test) [ "$level" -ge 2 ] && echo "$package" ;;
      ci) [ "$level" -ge 3 ] && echo "$package" ;;
    esac
  done <<<"$PACKAGES"
  return 0
}

size_of() {
  local profile package download disk
  while read -r profile package download disk; do
    if [ "$package" = "$1" ]; then
      case $download in 0.*) download="under 1 MB" ;; *) download="about $download MB" ;; esac
      case $disk in 0.*) disk="under 1 MB" ;; *) disk="about $disk MB" ;; esac
      echo "$download to download, $disk on disk"
      return
    fi
  done <<<"$PACKAGES"
}

install_line() { echo "  ${1}apt-get install --no-install-recommends ${*:2}"; }

usage() { echo "usage: tools/setup.sh [run|test|ci] | --list run|test|ci" >&2; exit 2; }

if [ "${1:-}" = --list ]; then
  packages=$(profile_packages "${2:-}") || usage
  echo "apt-get install --no-install-recommends" $packages
  exit 0
fi
profile=${1:-run}
packages=$(profile_packages "$profile") || usage

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "set-up: no dpkg-query, so not Debian: cannot check the packages; the commands need" \
       "(Debian names)" $packages >&2
  exit 0
fi

# What is missing: dpkg-query names each installed package with its state.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' $packages 2>/dev/null)
missing=()
for p in $packages; do
  grep -qx "$p installed" <<<"$installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Who installs: root itself, or sudo without a password.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true >/dev/null 2>&1; then
    as_root=(sudo -n)
  else
    {
      say "missing: ${missing[*]}"
      say "cannot install them: not root, and sudo needs a password or is not there; install them with"
      install_line "sudo " "${missing[@]}"
    } >&2
    exit 1
  fi
fi
if ! command -v apt-get >/dev/null 2>&1; then
  { say "missing: ${missing[*]}"; say "cannot install them: no apt-get here. On Debian:"
    install_line "" "${missing[@]}"; } >&2
  exit 1
fi

top=$(cd "$(dirname "$0")/.." && pwd)
log=${SETUP_LOG:-$top/build/setup.log}
# Each installation adds to the log, after a line naming it.
header="== set-up $profile: ${missing[*]} ($(date 2>/dev/null))"
mkdir -p "$(dirname "$log")" 2>/dev/null && echo "$header" >>"$log" 2>/dev/null || {
  log=${TMPDIR:-/tmp}/shock-tube-setup.log
  echo "$header" >>"$log"
}

apt() {
  echo "== ${as_root[*]:+${as_root[*]} }apt-get $*" >>"$log"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=300 "$@" >>"$log" 2>&1
}

updated=0
update() {
  say "updating the package lists..."
  updated=1
  apt update
}

fail() {
  say "$1; the last lines of $log:" >&2
  tail -n 15 "$log" | sed 's/^/    /' >&2
  say "still missing: ${missing[*]}; once apt-get works (network, mirror), install them with" >&2
  install_line "${as_root:+sudo }" "${missing[@]}" >&2
  exit 1
}

total=$(awk -v missing=" ${missing[*]} " 'index(missing, " " $2 " ") { d += $3; s += $4 }
  END { printf "about %.0f MB to download, %.0f MB on disk", d, s }' <<<"$PACKAGES")
count="${#missing[@]} packages"
[ ${#missing[@]} -eq 1 ] && count="1 package"
SECONDS=0
say "installing $count ($total) with apt-get; its output is added to $log"
# Lists that do not hold a missing package (none yet, or too old) are updated first.
for p in "${missing[@]}"; do
  if ! apt-cache show --no-all-versions "$p" >/dev/null 2>&1; then
    update || fail "apt-get update failed"
    break
  fi
done

while [ ${#missing[@]} -gt 0 ]; do
  p=${missing[0]}
  say "installing $p ($(size_of "$p"))..."
  if ! apt install --no-install-recommends "$p"; then
    # Lists older than the mirror name files that are gone: update once and try again.
    [ "$updated" = 0 ] && update && apt install --no-install-recommends "$p" \
      || fail "apt-get could not install $p"
  fi
  missing=("${missing[@]:1}")
done
if [ "$SECONDS" -lt 60 ]; then
  say "done in $SECONDS s"
else
  say "done in $((SECONDS / 60)) min $((SECONDS % 60)) s"
fi
