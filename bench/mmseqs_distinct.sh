#!/usr/bin/env bash
# The fast path's search of distinct sequences against the search of all proteins it replaced:
# search CPU side by side, and whether the hit tables, the regrouped table and standard output
# are the same byte for byte. On real folders of proteomes, and on synthetic close strains
# (bench/close_strains: a core set that every strain shares letter for letter but for a few
# point mutations, and a few genes of each strain's own) of growing numbers of strains, with the
# exponent of search CPU against distinct sequences and against all proteins.
#
#   bench/mmseqs_distinct.sh [options] <build-folder> [<proteome-folder>...]
#
#   --before BIN      a panrbh built before the search of distinct sequences (it searches all
#                     proteins), e.g. from a worktree of the commit before it; without it only the
#                     after side runs
#   --synth N,N,...   numbers of close strains to generate and run (default none)
#   --synth-before M  run the before side on synthetic sets of at most M strains (default 50)
#   --core P          core proteins of the synthetic species (default 280; each strain adds 10)
#   -j N              panrbh --jobs (default 1)
#   --keep DIR        keep the run folders in DIR
#
# Search CPU: the CPU seconds of the tools of the search stage (MMseqs2 and the blastp
# re-checks), from the run summary's "search" line; run CPU: all CPU of the run, panrbh's and its
# tools', from the shell's `times`.
#
# Example (from the top of the repository, after a build in build/ and one of the commit before
# in /tmp/before/build):
#   bench/mmseqs_distinct.sh --before /tmp/before/build/panrbh --synth 25,50,100,200 build \
#     <data>/buchnera4 <data>/chlamydia12
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
jobs=1
before=
synth=
synth_before=50
core=280
keep=
while [ $# -gt 0 ]; do
  case "$1" in
    --before) before=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --synth) synth=$2; shift 2 ;;
    --synth-before) synth_before=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d'; exit 0 ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ]; then
  echo "usage: $0 [--before BIN] [--synth N,N,...] [-j N] [--keep DIR] <build-folder> [<proteome-folder>...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
after="$build/panrbh"

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work=$(cd "$keep" && pwd)
else
  work=$(mktemp -d /tmp/panrbh-distinct-bench-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi

child_cpu() {
  tail -n 1 "$1" | awk '{ t = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); t += p[1] * 60 + p[2] } print t }'
}
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a - b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
# The tools' CPU seconds of the search stage, from a panrbh summary.
search_cpu() {
  awk '$1 == "search" { for (i = 1; i <= NF; ++i) if ($i == "(tools") { print $(i + 1); exit } }' "$1"
}

# Runs panrbh (the binary given) on the folder of FASTA files <case>/in, in <case>/<side>.
run_side() {  # case folder, side, binary
  local dir=$1/$2
  rm -rf "$dir"
  mkdir -p "$dir"
  times >"$work/times0"
  (cd "$dir" && "$3" --jobs "$jobs" --no-extras --search mmseqs2 ../in makeblastdb blastp 50 70 \
    >stdout.txt 2>summary.txt) || {
    echo "panrbh failed in $dir:" >&2
    tail -n 20 "$dir/summary.txt" >&2
    exit 1
  }
  times >"$work/times1"
  minus "$(child_cpu "$work/times1")" "$(child_cpu "$work/times0")" >"$dir/cpu.txt"
}

same() {  # what, command...
  if "${@:2}" >/dev/null 2>&1; then echo "$1 identical"; else echo "$1 DIFFER"; fi
}

# One case: after (and before, when asked); prints a figures line and the comparison.
run_case() {  # name, with-before (0/1)
  local c=$work/$1
  run_side "$c" after "$after"
  local a_cpu a_run proteins distinct
  a_cpu=$(search_cpu "$c/after/summary.txt")
  a_run=$(cat "$c/after/cpu.txt")
  proteins=$(awk '$1 == "proteins:" { print $2; exit }' "$c/after/summary.txt")
  distinct=$(sed -n 's/.*distinct sequences: \([0-9]*\).*/\1/p' "$c/after/summary.txt" | head -n 1)
  if [ "$2" = 1 ] && [ -n "$before" ]; then
    run_side "$c" before "$before"
    local b_cpu b_run
    b_cpu=$(search_cpu "$c/before/summary.txt")
    b_run=$(cat "$c/before/cpu.txt")
    echo "$1: proteins $proteins, distinct $distinct; search CPU before $b_cpu s, after $a_cpu s" \
      "(after/before $(ratio "$a_cpu" "$b_cpu")); run CPU before $b_run s, after $a_run s"
    echo "  $(same "hit tables" diff -r "$c/before/blastout" "$c/after/blastout");" \
      "$(same "regrouped table" cmp "$c/before/PG_50_70.txt" "$c/after/PG_50_70.txt");" \
      "$(same "stdout" cmp "$c/before/stdout.txt" "$c/after/stdout.txt")"
    echo "$1 $proteins $distinct $a_cpu $b_cpu" >>"$work/figures.txt"
  else
    echo "$1: proteins $proteins, distinct $distinct; search CPU after $a_cpu s; run CPU after $a_run s"
    echo "$1 $proteins $distinct $a_cpu -" >>"$work/figures.txt"
  fi
}

: >"$work/figures.txt"
echo "panrbh --jobs $jobs --search mmseqs2, identity 50, coverage 70"
for data in "$@"; do
  data=$(cd "$data" && pwd)
  name=$(basename "$data")
  mkdir -p "$work/$name"
  rm -rf "$work/$name/in"
  mkdir -p "$work/$name/in"
  for f in "$data"/*.fasta; do ln -s "$f" "$work/$name/in/"; done
  run_case "$name" 1
done

if [ -n "$synth" ]; then
  for n in ${synth//,/ }; do
    name=close$n
    mkdir -p "$work/$name"
    rm -rf "$work/$name/in"
    "$build/bench/close_strains" "$work/$name/in" "$n" "$core" >/dev/null
    with=0
    [ "$n" -le "$synth_before" ] && with=1
    run_case "$name" "$with"
  done
  # Least squares of log(search CPU) on log(size), after and before, over the synthetic sets.
  awk '$1 ~ /^close/ {
         n++; lp[n] = log($2); ld[n] = log($3); la[n] = log($4)
         if ($5 != "-") { m++; bp[m] = log($2); bb[m] = log($5) }
       }
       function slope(x, y, k,   i, sx, sy, sxx, sxy) {
         for (i = 1; i <= k; ++i) { sx += x[i]; sy += y[i]; sxx += x[i] * x[i]; sxy += x[i] * y[i] }
         return (k * sxy - sx * sy) / (k * sxx - sx * sx)
       }
       END {
         if (n >= 2) printf "after: search CPU ~ distinct^%.2f, ~ proteins^%.2f (%d sets)\n", slope(ld, la, n), slope(lp, la, n), n
         if (m >= 2) printf "before: search CPU ~ proteins^%.2f (%d sets)\n", slope(bp, bb, m), m
       }' "$work/figures.txt"
fi
