#!/usr/bin/env bash
# Builds the Debian package panrbh_<version>_<arch>.deb in the top folder of this repository,
# from a Release build in build-package/ (run as root: installs what is missing to build it).
# Install it with: apt-get install ./panrbh_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
for pkg in cmake g++ make dpkg-dev file libzstd-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi
# The man page carries the date of the last commit, so that one commit always gives one page.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi
# ccache (when installed) keeps the compiled objects of earlier package builds.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DPANRBH_TESTS=OFF -DPANRBH_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-package -j"$(nproc)"
rm -rf build-package/cpack
cpack --config build-package/CPackConfig.cmake -G DEB -B build-package/cpack >/dev/null
rm -f panrbh_*.deb
mv build-package/cpack/panrbh_*.deb .
echo "package: $(pwd)/$(ls panrbh_*.deb)"
