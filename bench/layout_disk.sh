#!/usr/bin/env bash
# Files and disk of the two run-folder layouts on one input: runs panrbh once with each layout
# (the same options otherwise) in run folders of its own and prints, per layout, the files of the
# whole run folder and the strain pairs' texts with their records (per-pair: blastout/, filter1/,
# filter2/ and .panrbh/done/blastout/; packed: .panrbh/packs/), in files, bytes and disk blocks,
# and whether the tables and standard output are the same byte for byte.
#
#   bench/layout_disk.sh [--out DIR] PANRBH INPUT [panrbh options...]
#   bench/layout_disk.sh build/panrbh examples/buchnera4 --jobs 2
#   bench/layout_disk.sh build/panrbh /work/shared/data/chlamydia12 --search mmseqs2
set -euo pipefail
out=/tmp/layout_disk
if [ "${1:-}" = --out ]; then
  out=$2
  shift 2
fi
[ $# -ge 2 ] || { sed -n '2,10p' "$0"; exit 2; }
panrbh=$(realpath "$1")
input=$(realpath "$2")
shift 2

pair_paths() {
  if [ "$1" = packed ]; then echo .panrbh/packs; else echo blastout filter1 filter2 .panrbh/done/blastout; fi
}

for layout in per-pair packed; do
  dir=$out/$layout
  rm -rf "$dir"
  mkdir -p "$dir"
  start=$(date +%s)
  if ! (cd "$dir" && "$panrbh" --quiet --layout "$layout" "$@" "$input" makeblastdb blastp 50 70 \
    >stdout.txt 2>stderr.txt); then
    echo "$layout: the run failed; its standard error ($dir/stderr.txt):"
    head -5 "$dir/stderr.txt"
    exit 1
  fi
  echo "$layout: $(($(date +%s) - start)) s"
done

printf '%-9s %12s %14s %14s %12s %14s %14s\n' layout run-files run-bytes run-disk pair-files \
  pair-bytes pair-disk
for layout in per-pair packed; do
  dir=$out/$layout
  paths=()
  for p in $(pair_paths "$layout"); do [ -e "$dir/$p" ] && paths+=("$p"); done
  pair_files=0 pair_bytes=0 pair_disk=0
  if [ ${#paths[@]} -gt 0 ]; then
    pair_files=$(cd "$dir" && find "${paths[@]}" -type f | wc -l)
    pair_bytes=$(cd "$dir" && du -sbc "${paths[@]}" | tail -1 | cut -f1)
    pair_disk=$(cd "$dir" && du -sc --block-size=1 "${paths[@]}" | tail -1 | cut -f1)
  fi
  printf '%-9s %12d %14d %14d %12d %14d %14d\n' "$layout" \
    "$(find "$dir" -type f ! -name stdout.txt ! -name stderr.txt | wc -l)" \
    "$(du -sb "$dir" | cut -f1)" "$(du -s --block-size=1 "$dir" | cut -f1)" \
    "$pair_files" "$pair_bytes" "$pair_disk"
done
same=yes
for f in stdout.txt PG.tab.txt PG_50_70.txt gene_presence_absence.csv gene_presence_absence.Rtab \
  summary_statistics.txt pan_genome_reference.fa; do
  if [ -e "$out/per-pair/$f" ] && ! cmp -s "$out/per-pair/$f" "$out/packed/$f"; then
    same=no
    echo "differs: $f"
  fi
done
echo "tables, extras and standard output the same: $same"
