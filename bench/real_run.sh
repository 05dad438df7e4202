#!/usr/bin/env bash
# A whole run with the real BLAST+ on a folder of real proteomes, and where its time goes:
# wall time per stage, the share of the run spent outside makeblastdb and blastp, and how busy
# the tools kept the machine's cores during the search stage (their CPU time over wall time x
# cores). Run it on a quiet machine.
#
#   bench/real_run.sh proteome-folder [build-folder]
#   (the build folder defaults to build/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: bench/real_run.sh proteome-folder [build-folder]" >&2; exit 2; }
data=$(cd "$1" && pwd)
bin="$(cd "${2:-$here/build}" && pwd)/panrbh"
run=$(mktemp -d /tmp/panrbh-real-run-XXXXXX)
trap 'rm -rf "$run"' EXIT
cd "$run"
# The input check takes every entry as a strain: give it the FASTA files alone.
mkdir in
for f in "$data"/*.fasta; do ln -s "$f" in/; done
"$bin" --no-extras in makeblastdb blastp 50 70 >stdout.txt 2>summary.txt
cat summary.txt
awk '
  /^  time:/ { total = $2 }
  /^    / {
    name = $1; i = 2
    if ($2 == "table") { name = name " " $2; i = 3 }
    wall[name] = $i
    if ($0 ~ /tools/) { cpu = $0; sub(/.*tools /, "", cpu); sub(/ CPU.*/, "", cpu); tools[name] = cpu }
    if ($0 ~ /of [0-9]+ cores/) { c = $0; sub(/.*of /, "", c); sub(/ cores.*/, "", c); cores = c }
  }
  END {
    outside = total - wall["databases"] - wall["search"]
    printf "total %.1f s; outside makeblastdb and blastp: %.2f s = %.3f%% of the run\n", total, outside, 100 * outside / total
    printf "search stage: %.1f s wall, tools %.1f CPU s over %d cores = %.1f%% busy\n", wall["search"], tools["search"], cores, 100 * tools["search"] / (wall["search"] * cores)
  }' summary.txt
