#!/usr/bin/env bash
# Installs what panrbh needs to build and test on Debian (run as root). Does nothing for
# packages already present.
set -euo pipefail
need=()
for pkg in cmake g++ make libgtest-dev ncbi-blast+ mmseqs2 python3 scoary librsvg2-bin groff-base \
  mafft fasttree python3-biopython python3-dendropy; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi
