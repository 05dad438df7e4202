#!/usr/bin/env bash
# blastp against MMseqs2 as panrbh's search engine (--search mmseqs2), side by side on one folder
# of proteomes: the search-stage time ratio, the share of kept best hits that are the same, and
# the share of rows of the regrouped table that are identical.
#
#   bench/mmseqs_vs_blastp.sh [options] <proteome-folder> <build-folder>
#
#   -j N             panrbh --jobs for both runs: blastp searches at once, MMseqs2's threads and
#                    blastp re-checks at once (default 2)
#   -t ID COV        identity and coverage thresholds (default 50 70)
#   --blast-run DIR  take the blastp side from an earlier run folder (its summary.txt, filter1/
#                    and regrouped table), e.g. DIR/blastp of an earlier --keep DIR; for trying
#                    changes to the MMseqs2 side only, never for the figures
#   --keep DIR       keep the run folders in DIR (DIR/blastp, DIR/mmseqs2)
#
# Environment: MMSEQS, the MMseqs2 program (default mmseqs).
#
# Example, on a quiet machine, from the top of the repository (needs ncbi-blast+, mmseqs2,
# python3 and a built panrbh):
#   bench/mmseqs_vs_blastp.sh <data>/chlamydia12 build
#
# Times: each side's search stage is panrbh's databases + search stages, from its summary (the
# MMseqs2 side includes its database stage, which the blastp re-check needs, the conversion of
# MMseqs2's hits and the re-check). CPU: all CPU time of the run, panrbh's and its tools', from
# the shell's `times` (the stages after the search take well under 1 % of it). On a shared
# machine the CPU ratio is the steadier figure.
#
# Agreement (bench/mmseqs_vs_blastp.py): best hits = the same subject for a (best-hit file,
# query) pair, over the pairs kept by either run (filter1/); rows = rows of the regrouped table
# that are identical in every cell after the row's label, over the rows of the larger table.
set -euo pipefail

MMSEQS=${MMSEQS:-mmseqs}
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
if [ $# -ne 2 ]; then
  echo "usage: $0 [-j N] [-t ID COV] [--blast-run DIR] [--keep DIR] <proteome-folder> <build-folder>" >&2
  exit 2
fi
data=$(cd "$1" && pwd)
bin="$(cd "$2" && pwd)/panrbh"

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

# Seconds of user + system CPU time of this shell's finished children, from the output of `times`
# saved in the file given (`times` must run in this shell, not in a subshell).
child_cpu() {
  tail -n 1 "$1" | awk '{ t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); t += p[1] * 60 + p[2] } print t }'
}
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a - b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# Wall seconds of the databases + search stages, from a panrbh summary.
stage_wall() {
  awk '$1 == "databases" || $1 == "search" { wall += $2 } END { printf "%.1f\n", wall }' "$1"
}

# Runs panrbh in a fresh run folder; the whole run's CPU seconds go to the file cpu.txt in it.
run_panrbh() {  # run folder, panrbh arguments...
  local dir=$1
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  times >"$work/times0"
  (cd "$dir" && "$bin" --jobs "$jobs" --no-extras "$@" >stdout.txt 2>summary.txt) || {
    echo "panrbh failed in $dir:" >&2
    tail -n 20 "$dir/summary.txt" >&2
    exit 1
  }
  times >"$work/times1"
  minus "$(child_cpu "$work/times1")" "$(child_cpu "$work/times0")" >"$dir/cpu.txt"
}

if [ -n "$blast_run" ]; then
  blast_dir=$blast_run
else
  blast_dir=$work/blastp
  run_panrbh "$blast_dir" ../in makeblastdb blastp "$identity" "$coverage"
fi
mm_dir=$work/mmseqs2
run_panrbh "$mm_dir" --search mmseqs2 --mmseqs "$MMSEQS" ../in makeblastdb blastp "$identity" "$coverage"

blast_wall=$(stage_wall "$blast_dir/summary.txt")
mm_wall=$(stage_wall "$mm_dir/summary.txt")
blast_cpu=$(cat "$blast_dir/cpu.txt")
mm_cpu=$(cat "$mm_dir/cpu.txt")
echo "data: $data ($strains strains), identity $identity, coverage $coverage, --jobs $jobs"
echo "blastp:  search stage $blast_wall s wall; run $blast_cpu CPU s"
echo "mmseqs2: search stage $mm_wall s wall; run $mm_cpu CPU s"
sed -n 's/^  blastp re-checks: /mmseqs2: blastp re-checks: /p' "$mm_dir/summary.txt"
echo "time ratio blastp/mmseqs2: $(ratio "$blast_wall" "$mm_wall") wall, $(ratio "$blast_cpu" "$mm_cpu") CPU"
python3 "$here/mmseqs_vs_blastp.py" "$blast_dir" "$mm_dir" "$identity" "$coverage"
