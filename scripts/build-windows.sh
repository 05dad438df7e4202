#!/usr/bin/env bash
# Cross-compiles panrbh's Windows code on Debian with mingw-w64 (POSIX threads, statically
# linked) into build-windows/. Installs what is missing (run as root). For now it builds the
# Windows platform tests and their tools (tests/windows); scripts/test-windows.sh runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pkg in cmake make g++-mingw-w64-x86-64-posix googletest; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi

cmake -S tests/windows -B build-windows \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-windows -j2
