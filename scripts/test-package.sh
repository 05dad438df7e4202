#!/usr/bin/env bash
# Builds the Debian package and checks it as a system administrator and a user meet it: apt-get
# installs it with its dependency, man finds the page, the bash completion is in place, the
# installed panrbh gives the same tables for the bundled example as the build-folder program,
# and apt-get remove leaves none of its files behind.
# Run as root on Debian 12. It installs and removes the package panrbh, so it refuses to run
# where a panrbh package is installed already.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
export DEBIAN_FRONTEND=noninteractive

step() { echo "test-package: $*"; }
fail() {
  echo "test-package: FAILED: $*" >&2
  exit 1
}
installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]; }

installed panrbh && fail "a panrbh package is installed already; remove it first (apt-get remove panrbh)"

scratch=$(mktemp -d)
we_installed=0
cleanup() {
  if [ "$we_installed" = 1 ] && installed panrbh; then apt-get remove -y -qq panrbh >/dev/null; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

step "building the package"
bash scripts/package.sh
debs=(panrbh_*.deb)
[ ${#debs[@]} = 1 ] || fail "expected one package, found: ${debs[*]}"
deb=${debs[0]}

step "checking $deb"
version=$(dpkg-deb -f "$deb" Version)
[ "$deb" = "panrbh_${version}_$(dpkg --print-architecture).deb" ] || fail "package file name $deb"
[ "$(build-package/panrbh --version)" = "panrbh $version" ] ||
  fail "package version $version, but panrbh --version says $(build-package/panrbh --version)"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in ncbi-blast+ libc6 libstdc++6 libzstd1; do
  [[ ", $depends," == *", $dep"[\ ,]* ]] || fail "Depends lacks $dep: $depends"
done
suggests=$(dpkg-deb -f "$deb" Suggests)
[ "$suggests" = "mmseqs2, kalign, mafft, fasttree, slurm-client" ] || fail "Suggests: $suggests"
echo "  Depends: $depends"
echo "  Suggests: $suggests"
echo "  size: $(stat -c %s "$deb") bytes; installed: $(dpkg-deb -f "$deb" Installed-Size) KiB"

# Some minimal images (e.g. Docker's slim ones) tell dpkg to leave man pages and documentation
# out of every package. A user there gets panrbh without them; this test installs panrbh's own
# files anyway, so that it can check them, and says so.
dpkg_options=()
excludes=$(grep -hs '^path-exclude' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* || true)
if [ -n "$excludes" ]; then
  step "note: this system's dpkg configuration leaves files out of the packages it installs:"
  echo "$excludes" | sed 's/^/  /'
  echo "  so panrbh's man page and documentation would be left out too; this test includes them"
  for path in /usr/share/man/man1/panrbh.1.gz '/usr/share/doc/panrbh/*' '/usr/share/panrbh/*' \
    /usr/share/bash-completion/completions/panrbh; do
    dpkg_options+=(-o "DPkg::Options::=--path-include=$path")
  done
fi

if ! command -v man >/dev/null || ! installed ncbi-blast+; then
  step "installing man-db (to look the page up as users do)"
  apt-get update -qq
  apt-get install -y -qq man-db >/dev/null
fi

step "apt-get install ./$deb"
we_installed=1
apt-get install -y -qq "${dpkg_options[@]}" "./$deb" >/dev/null
installed panrbh || fail "panrbh is not installed"
installed ncbi-blast+ || fail "its dependency ncbi-blast+ is not installed"
hash -r
[ "$(command -v panrbh)" = /usr/bin/panrbh ] || fail "panrbh on PATH is $(command -v panrbh)"
[ "$(panrbh --version)" = "panrbh $version" ] || fail "installed panrbh --version: $(panrbh --version)"

step "man -w panrbh"
page=$(man -w panrbh) || fail "man does not find the page"
[ "$page" = /usr/share/man/man1/panrbh.1.gz ] || fail "man finds $page"
MANWIDTH=100 man -P cat panrbh 2>/dev/null >"$scratch/man.txt" || fail "man panrbh failed"
grep -qF "panrbh $version" "$scratch/man.txt" || fail "the page does not name version $version"
while read -r option; do
  grep -qF -- "$option" "$scratch/man.txt" || fail "the page lacks $option, which --help shows"
done < <(panrbh --help | grep -oE '^ {1,8}-[-A-Za-z0-9_]+')
for doc in README.md copyright; do
  [ -s "/usr/share/doc/panrbh/$doc" ] || fail "/usr/share/doc/panrbh/$doc is missing"
done
diff -r examples /usr/share/panrbh/examples >/dev/null || fail "the installed examples differ"

step "bash completion"
completion=/usr/share/bash-completion/completions/panrbh
offered=$(bash -c 'source "$1"; complete -p panrbh; COMP_WORDS=(panrbh --no); COMP_CWORD=1
  compopt() { :; }; _panrbh; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion") ||
  fail "sourcing $completion failed"
[ "$offered" = $'complete -F _panrbh panrbh\n--no-extras' ] || fail "completion: $offered"

step "the bundled example with the build-folder panrbh and with the installed one"
mkdir "$scratch/build" "$scratch/installed"
(cd "$scratch/build" && "$top/build-package/panrbh" --quiet "$top/examples/buchnera4" \
  makeblastdb blastp 50 70 >../build.out) || fail "the build-folder run failed"
(cd "$scratch/installed" && /usr/bin/panrbh --quiet /usr/share/panrbh/examples/buchnera4 \
  makeblastdb blastp 50 70 >../installed.out) || fail "the installed run failed"
tables=$(cd "$scratch/build" && find . -maxdepth 1 -type f | sort)
[ "$tables" = "$(cd "$scratch/installed" && find . -maxdepth 1 -type f | sort)" ] ||
  fail "the two runs wrote different files"
echo "$tables" | grep -qx './PG_50_70.txt' || fail "no regrouped table PG_50_70.txt"
# The run's page names the input folder and the time each stage took, which differ between
# the two runs; the rest of it, like every other output, must be the same byte for byte.
page_without_times() {
  sed -E -e '/^<tr><th>input folder<\/th>/d' \
    -e '/^<table id="times">/,/^<\/table>/s/<td class="n">[0-9]+\.[0-9]+<\/td>/<td class="n">T<\/td>/g' "$1"
}
while read -r table; do
  if [ "$table" = ./report.html ]; then
    cmp <(page_without_times "$scratch/build/$table") <(page_without_times "$scratch/installed/$table") ||
      fail "$table differs beyond its input folder and its times"
    continue
  fi
  cmp "$scratch/build/$table" "$scratch/installed/$table" || fail "$table differs"
done <<<"$tables"
echo "  byte-identical:" $tables "(report.html but for its input folder and times)"

step "apt-get remove panrbh"
dpkg -L panrbh >"$scratch/files"
apt-get remove -y -qq panrbh >/dev/null
we_installed=0
status=$(dpkg-query -W -f='${db:Status-Status}' panrbh 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "after removal the package is $status"
left=()
while read -r path; do
  [ "$path" = /. ] && continue
  [ -e "$path" ] || [ -L "$path" ] || continue
  # Folders such as /usr/bin stay for the packages that share them.
  [ -d "$path" ] && ! [ -L "$path" ] && dpkg -S "$path" >/dev/null 2>&1 && continue
  left+=("$path")
done <"$scratch/files"
[ ${#left[@]} = 0 ] || fail "removal left behind: ${left[*]}"
hash -r
! command -v panrbh >/dev/null || fail "panrbh is still on PATH"
! man -w panrbh >/dev/null 2>&1 || fail "man still finds a panrbh page"
echo "  none of its $(grep -vc '^/\.$' "$scratch/files") files and folders is left but shared folders"

step "passed in ${SECONDS} s"
