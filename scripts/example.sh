#!/usr/bin/env bash
# Installs what is missing, builds panrbh and runs it on the bundled example proteomes in ./example-run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target panrbh
rm -rf example-run && mkdir example-run && cd example-run
../build/panrbh --core-tree ../examples/buchnera4 makeblastdb blastp 50 70
echo "tables: $(pwd)/PG.tab.txt $(pwd)/PG_50_70.txt"
echo "core-genome tree: $(pwd)/core_gene_tree.newick, drawn in $(pwd)/core_gene_tree.svg"
echo "the run's page, to open in a web browser: $(pwd)/report.html"
