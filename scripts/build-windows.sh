#!/usr/bin/env bash
# Cross-compiles panrbh for 64-bit Windows on Debian with mingw-w64 (POSIX threads, every
# library linked in statically, so the .exe runs on its own) into build-windows/: panrbh.exe,
# and the Windows tests with their tools (scripts/test-windows.sh runs them). Given target
# names, builds only those (e.g. `bash scripts/build-windows.sh panrbh` for panrbh.exe alone).
# Installs what is missing (run as root).
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pkg in cmake make g++-mingw-w64-x86-64-posix googletest ccache; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi

# A build folder of the standalone test project that came before goes.
if [ -f build-windows/CMakeCache.txt ] && ! grep -q '^CMAKE_PROJECT_NAME:STATIC=panrbh$' build-windows/CMakeCache.txt; then
  rm -rf build-windows
fi
# ccache keeps the compiled objects, so that a build after a change or in a fresh folder compiles
# only what changed.
cmake -S . -B build-windows \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_BUILD_TYPE=Release -DPANRBH_BENCH=OFF >/dev/null
if [ $# -gt 0 ]; then
  targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build build-windows -j2 "${targets[@]}"
else
  cmake --build build-windows -j2
fi
