#!/usr/bin/env bash
# blastp against MMseqs2 as panrbh's search engine, side by side on one folder of proteomes:
# the search-stage time ratio, the share of kept best hits that are the same, and the share of
# rows of the regrouped table that are identical.
#
#   bench/mmseqs_vs_blastp.sh [options] <proteome-folder> <build-folder> [-- mmseqs-search-options]
#
#   -j N             blastp jobs at once (panrbh --jobs) and MMseqs2 threads (default 2)
#   -t ID COV        identity and coverage thresholds (default 50 70)
#   --blast-run DIR  reuse a blastp run folder (its blastout/, tables and summary.txt) instead of
#                    running blastp, e.g. DIR/blastp of an earlier --keep DIR; for trying settings
#   --keep DIR       keep the work folder in DIR (runs in DIR/blastp, DIR/mmseqs, ...)
#   mmseqs-search-options replace MMSEQS_SEARCH_OPTIONS below
#
# Environment: MMSEQS (default mmseqs); RECHECK (default "2 5 30", empty for none, see below);
# ENGINE=panrbh times and compares `panrbh --search mmseqs2 --mmseqs "$MMSEQS"` instead of the
# prototype, once that option exists.
#
# Example, on a quiet machine, from the top of the repository (needs ncbi-blast+, mmseqs2,
# python3 and a built panrbh):
#   bench/mmseqs_vs_blastp.sh ../shared/data/chlamydia12 build
#   bench/mmseqs_vs_blastp.sh --keep /tmp/c12 ../shared/data/chlamydia12 build
#   bench/mmseqs_vs_blastp.sh --blast-run /tmp/c12/blastp ../shared/data/chlamydia12 build -- -s 2 -a
#
# The MMseqs2 side is a prototype of the search path: bench/mmseqs_vs_blastp.py writes one FASTA of
# all strains under numeric headers, MMseqs2 searches it against itself, and the hits are split
# into blastout/A.vs.B.out in BLAST's tabular format. panrbh then runs on those hit tables through
# stand-in makeblastdb and blastp programs that copy them into place, so everything after the
# search stage is panrbh's own. With RECHECK, a second variant searches again with the real
# blastp the queries whose first hit against a strain is near the thresholds (within RECHECK's
# identity and coverage margins, or with at least its number of gap columns), and takes blastp's
# lines for them; both variants are reported.
#
# Times: the blastp side is panrbh's databases + search stages (from its summary); the MMseqs2 side
# is the whole path from the strain files to the hit tables (combined FASTA, createdb, search,
# convertalis, split, and the re-check where shown). Wall time and the CPU time of the tools are
# both shown; on a shared machine the CPU ratio is the steadier figure.
set -euo pipefail

MMSEQS_SEARCH_OPTIONS=(-s 4 -a --max-seqs 1000 --comp-bias-corr 0)
ENGINE=${ENGINE:-prototype}
MMSEQS=${MMSEQS:-mmseqs}
RECHECK=${RECHECK-2 5 30}

here=$(cd "$(dirname "$0")" && pwd)
jobs=2
identity=50
coverage=70
blast_run=
keep=
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs=$2; shift 2 ;;
    -t) identity=$2; coverage=$3; shift 3 ;;
    --blast-run) blast_run=$(cd "$2" && pwd); shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d'; exit 0 ;;
    *) break ;;
  esac
done
if [ $# -lt 2 ]; then
  echo "usage: $0 [-j N] [-t ID COV] [--blast-run DIR] [--keep DIR] <proteome-folder> <build-folder> [-- mmseqs-search-options]" >&2
  exit 2
fi
data=$(cd "$1" && pwd)
bin="$(cd "$2" && pwd)/panrbh"
shift 2
if [ "${1:-}" = "--" ]; then
  shift
  MMSEQS_SEARCH_OPTIONS=("$@")
fi
py=$here/mmseqs_vs_blastp.py

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work=$(cd "$keep" && pwd)
else
  work=$(mktemp -d /tmp/panrbh-mmseqs-bench-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
# Every entry of the input folder is a strain: give panrbh the FASTA files alone.
rm -rf "$work/in"
mkdir -p "$work/in"
strains=0
for f in "$data"/*.fasta; do
  ln -s "$f" "$work/in/"
  strains=$((strains + 1))
done

now() { date +%s.%N; }
# Seconds of user + system CPU time used so far by this shell's finished child processes, from
# the output of `times` saved in the file given (`times` must run in this shell, not a subshell).
child_cpu() {
  tail -n 1 "$1" | awk '{ t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); t += p[1] * 60 + p[2] } print t }'
}
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Wall and tool CPU seconds of the databases + search stages, from a panrbh summary.
stage_times() {
  awk '
    $1 == "databases" || $1 == "search" {
      wall += $2
      if ($0 ~ /tools/) { c = $0; sub(/.*tools /, "", c); sub(/ CPU.*/, "", c); cpu += c }
    }
    END { printf "%.2f %.2f\n", wall, cpu }' "$1"
}

run_panrbh() {  # run folder, panrbh arguments...
  local dir=$1
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  (cd "$dir" && "$bin" --jobs "$jobs" --no-extras "$@" >stdout.txt 2>summary.txt) || {
    echo "panrbh failed in $dir:" >&2
    tail -n 20 "$dir/summary.txt" >&2
    exit 1
  }
}

# blastp side.
if [ -n "$blast_run" ]; then
  blast_dir=$blast_run
else
  blast_dir=$work/blastp
  run_panrbh "$blast_dir" ../in makeblastdb blastp "$identity" "$coverage"
fi
read -r blast_wall blast_cpu < <(stage_times "$blast_dir/summary.txt")

# MMseqs2 side.
mm_dir=$work/mmseqs
re_dir=$work/mmseqs-recheck
re_wall=
if [ "$ENGINE" = panrbh ]; then
  run_panrbh "$mm_dir" --search mmseqs2 --mmseqs "$MMSEQS" ../in makeblastdb blastp "$identity" "$coverage"
  read -r mm_wall mm_cpu < <(stage_times "$mm_dir/summary.txt")
else
  proto=$work/mmseqs-proto
  rm -rf "$proto"
  mkdir -p "$proto/tmp" "$proto/bin"
  times >"$proto/times0"
  t0=$(now)
  evalue=$(python3 "$py" prepare "$work/in" "$proto")
  "$MMSEQS" createdb "$proto/all.fasta" "$proto/all" -v 1
  "$MMSEQS" search "$proto/all" "$proto/all" "$proto/res" "$proto/tmp" --threads "$jobs" -e "$evalue" \
    -v 1 "${MMSEQS_SEARCH_OPTIONS[@]}"
  "$MMSEQS" convertalis "$proto/all" "$proto/all" "$proto/res" "$proto/hits.tsv" --threads "$jobs" \
    -v 1 --format-output "$(python3 "$py" columns)"
  python3 "$py" split "$work/in" "$proto/hits.tsv" "$proto/blastout" 1e-3
  t1=$(now)
  times >"$proto/times1"
  mm_wall=$(elapsed "$t0" "$t1")
  mm_cpu=$(elapsed "$(child_cpu "$proto/times0")" "$(child_cpu "$proto/times1")")
  if [ -n "$RECHECK" ]; then
    read -r id_margin cov_margin min_gaps <<<"$RECHECK"
    cp -r "$proto/blastout" "$proto/blastout-recheck"
    recheck_note=$(python3 "$py" recheck "$work/in" "$proto/blastout-recheck" "$proto/recheck" \
      "$identity" "$coverage" "$id_margin" "$cov_margin" "$min_gaps" "$jobs" makeblastdb blastp)
    t2=$(now)
    times >"$proto/times2"
    re_wall=$(elapsed "$t0" "$t2")
    re_cpu=$(elapsed "$(child_cpu "$proto/times0")" "$(child_cpu "$proto/times2")")
  fi
  # Stand-ins for the BLAST+ programs: a database is an empty .pin file, a search copies the
  # prepared hit table of the same name to its -out path. (The scripts' text is meant literally.)
  # shellcheck disable=SC2016
  printf '%s\n' '#!/usr/bin/env bash' \
    'while [ $# -gt 0 ]; do [ "$1" = -out ] && { : >"$2.pin"; exit 0; }; shift; done' \
    'exit 1' >"$proto/bin/makeblastdb"
  # shellcheck disable=SC2016
  printf '%s\n' '#!/usr/bin/env bash' \
    'while [ $# -gt 0 ]; do [ "$1" = -out ] && exec cp "$HIT_TABLES/${2##*/}" "$2"; shift; done' \
    'exit 1' >"$proto/bin/blastp"
  chmod +x "$proto/bin/makeblastdb" "$proto/bin/blastp"
  HIT_TABLES=$proto/blastout run_panrbh "$mm_dir" ../in "$proto/bin/makeblastdb" \
    "$proto/bin/blastp" "$identity" "$coverage"
  if [ -n "$re_wall" ]; then
    HIT_TABLES=$proto/blastout-recheck run_panrbh "$re_dir" ../in "$proto/bin/makeblastdb" \
      "$proto/bin/blastp" "$identity" "$coverage"
  fi
fi

echo "data: $data ($strains strains), identity $identity, coverage $coverage, $jobs jobs/threads"
echo "blastp: search stage $blast_wall s wall, $blast_cpu CPU s"
echo "mmseqs $ENGINE, search options: ${MMSEQS_SEARCH_OPTIONS[*]}"
echo "  search stage $mm_wall s wall, $mm_cpu CPU s; time ratio blastp/this: $(ratio "$blast_wall" "$mm_wall") wall, $(ratio "$blast_cpu" "$mm_cpu") CPU"
python3 "$py" compare "$blast_dir" "$mm_dir" "$identity" "$coverage"
if [ -n "$re_wall" ]; then
  echo "mmseqs + blastp re-check (margins: identity $id_margin, coverage $cov_margin, gap columns $min_gaps): $recheck_note"
  echo "  search stage $re_wall s wall, $re_cpu CPU s; time ratio blastp/this: $(ratio "$blast_wall" "$re_wall") wall, $(ratio "$blast_cpu" "$re_cpu") CPU"
  python3 "$py" compare "$blast_dir" "$re_dir" "$identity" "$coverage"
fi
