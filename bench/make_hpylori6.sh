#!/usr/bin/env bash
# Makes hpylori6, a real set of 6 Helicobacter pylori proteomes (about 1,550 proteins each), from
# complete genomes that Debian packages ship as example data: ELS37, G27, Gambia94/24, Puno120
# and SJM180 from ragout-examples, F32 from sibelia-examples (RefSeq NC_017063.1, NC_011333.1,
# NC_017371.1, NC_017378.1, NC_014560.1, NC_017366.1). Genes are predicted with Prodigal
# (Debian prodigal, single-genome mode); proteins are named <strain>_<number>, without the
# closing '*'.
#
#   bench/make_hpylori6.sh OUT_FOLDER     (needs apt-get download and prodigal)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: bench/make_hpylori6.sh OUT_FOLDER" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/panrbh-hpylori6-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get download ragout-examples sibelia-examples >/dev/null
for deb in *.deb; do dpkg-deb -x "$deb" x; done
ragout=x/usr/share/doc/ragout/examples/H.Pylori/references
for s in ELS37 G27 Gambia94_24 Puno120 SJM180; do zcat "$ragout/$s.fasta.gz" >"$s.fna"; done
zcat x/usr/share/doc/sibelia/examples/Sibelia/Helicobacter_pylori/Helicobacter_pylori.fasta.gz |
  awk '/^>/ { keep = /F32/ } keep' >F32.fna
for s in ELS37 G27 Gambia94_24 Puno120 SJM180 F32; do
  name=Hp${s/_24/}
  prodigal -q -p single -i "$s.fna" -a "$name.faa" -o /dev/null
  awk -v n="$name" '/^>/ { c++; printf ">%s_%04d %s\n", n, c, substr($0, 2); next }
                    { gsub(/\*/, ""); print }' "$name.faa" >"$out/$name.fasta"
done
grep -c '^>' "$out"/*.fasta
