#!/usr/bin/env bash
# Builds panrbh for Windows (scripts/build-windows.sh) and runs its tests under Wine, headless,
# with one wineserver for the whole run and a Wine prefix of its own in build-windows/.
#
# The whole-run tests compare with the Linux build: first the Linux panrbh runs here with the real
# BLAST+ tools on a small input whose names hold blanks, non-ASCII letters and cmd.exe's special
# characters (the first 120 proteins of each strain of examples/buchnera4); its hit tables are
# then served to panrbh.exe by the stand-in blastp.exe, and the Windows run's tables, filter
# files, extra outputs and standard output must equal the Linux run's byte for byte.
#
# Installs what is missing (run as root). Exits non-zero when a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pkg in wine wine64 ncbi-blast+ cmake g++ make; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi

bash scripts/build-windows.sh

# The Linux panrbh: the one of build/ when that is configured (scripts/test.sh), else one of its
# own without tests.
if [ -f build/CMakeCache.txt ]; then
  linux_build=build
else
  linux_build=build-windows/linux
  cmake -S . -B "$linux_build" -DPANRBH_TESTS=OFF -DPANRBH_BENCH=OFF >/dev/null
fi
cmake --build "$linux_build" -j2 --target panrbh >/dev/null
linux_panrbh="$PWD/$linux_build/panrbh"

# The Linux reference, made again when the Linux panrbh, the input or this script changed.
ref="$PWD/build-windows/reference"
key=$(cat "$linux_panrbh" examples/buchnera4/*.fasta "$0" | sha256sum | cut -d' ' -f1)
if [ "$(cat "$ref/key" 2>/dev/null)" != "$key" ]; then
  rm -rf "$ref"
  mkdir -p "$ref/in" "$ref/linux"
  cut_strain() { awk '/^>/{n++} n<=120' "examples/buchnera4/$1.fasta" > "$ref/in/$2.fasta"; }
  cut_strain BuchAPS 'APS 100%'
  cut_strain BuchBp 'Bp (ü) & co'
  cut_strain BuchCc 'Cc^!x'
  cut_strain BuchSg 'Sg 中文'
  # The input folder's own name is awkward too.
  awkward="$ref/in é & 100% (x)"
  ln -s in "$awkward"
  (cd "$ref/linux" && "$linux_panrbh" --jobs 2 "$awkward" makeblastdb blastp 50 70 \
    >stdout.txt 2>stderr.txt) || { cat "$ref/linux/stderr.txt" >&2; exit 1; }
  rm "$awkward"
  cp -r "$ref/linux/blastout" "$ref/hits"
  rm -rf "$ref/linux/db" "$ref/linux/.panrbh" "$ref/linux/stderr.txt"
  echo "$key" >"$ref/key"
fi

# Debian's 64-bit loader and server, called directly: the wine wrapper asks for the 32-bit one.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

export WINEPREFIX="$PWD/build-windows/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs; no X display, so Wine opens no window.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Wine shows the host's / as drive Z:.
export PANRBH_WINDOWS_REFERENCE="Z:${ref//\//\\}"

stop_server() { "$wineserver" -k 2>/dev/null || true; "$wineserver" -w 2>/dev/null || true; }
trap stop_server EXIT
mkdir -p "$WINEPREFIX"
# The server runs on after this line; it must not hold the caller's output open. It refuses
# (status 2) when one already serves this prefix, which then serves the run instead.
"$wineserver" -p </dev/null >/dev/null 2>build-windows/wineserver.log || true

# wineboot makes the prefix on the first run and starts Wine's own services (which then live as
# long as the server) with their output in a log, not in the pipes of the tests that come next.
fresh=yes
[ -f "$WINEPREFIX/system.reg" ] && fresh=no
start=$(date +%s)
if ! "$wine" wineboot --init </dev/null >build-windows/wineboot.log 2>&1; then
  cat build-windows/wineboot.log >&2
  exit 1
fi
echo "Wine started in $(($(date +%s) - start)) s (new prefix: $fresh): $WINEPREFIX"

ctest --test-dir build-windows --output-on-failure -j2
