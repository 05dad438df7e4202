#!/usr/bin/env bash
# Builds the Windows code (scripts/build-windows.sh) and runs its tests under Wine, headless,
# with one wineserver for the whole run and a Wine prefix of its own in build-windows/.
# Installs what is missing (run as root). Exits non-zero when a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pkg in wine wine64; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi

bash scripts/build-windows.sh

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
