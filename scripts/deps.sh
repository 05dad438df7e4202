#!/usr/bin/env bash
# Installs what panrbh needs to build and test on Debian (run as root). Does nothing for
# packages already present. With --tests, also what only the tests need: Chromium, in which they
# open the run's page (report.html).
set -euo pipefail
packages=(cmake g++ make ccache libgtest-dev libzstd-dev ncbi-blast+ mmseqs2 python3 scoary librsvg2-bin
  groff-base kalign mafft fasttree python3-biopython python3-dendropy)
if [ "${1:-}" = "--tests" ]; then
  packages+=(chromium)
fi
need=()
for pkg in "${packages[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi
