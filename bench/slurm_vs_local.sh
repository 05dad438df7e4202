#!/usr/bin/env bash
# What running the searches on Slurm costs against running them here: the same proteomes run
# locally and with --executor slurm side by side, in alternating order, for some rounds; per
# round the wall time of both runs and of their search stages, the ratio of the runs, and the
# scheduling overhead per search, (Slurm search stage - local search stage) / searches. Then the
# medians. Needs the real BLAST+ on PATH and a running cluster (scripts/slurm-cluster.sh start)
# whose nodes see the run folders: with a cluster of other machines, point TMPDIR at a shared
# folder. The local run gets as many tools at once (--jobs) as the cluster has CPUs.
#
# With PANRBH_BENCH_SEARCH_SECONDS=S the tools are stand-ins that take S seconds of sleep (and
# no CPU) per search and write empty hit tables: then nothing but the scheduling differs, even
# on a busy machine. (With the real tools on a busy machine, the Linux scheduler's autogroups
# favour the Slurm run: each task is a session of its own, while the local run's tools share
# one session's share of the CPUs.)
#
#   bench/slurm_vs_local.sh [rounds] [proteome-folder] [build-folder]
#   (default: 3 rounds, examples/buchnera4, build/)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
data=$(cd "${2:-$here/examples/buchnera4}" && pwd)
bin="$(cd "${3:-$here/build}" && pwd)/panrbh"
[ -n "${SLURM_CONF:-}" ] || [ -e /etc/slurm/slurm.conf ] || export SLURM_CONF=/tmp/panrbh-slurm/slurm.conf
work=$(mktemp -d "${TMPDIR:-/tmp}/panrbh-slurm-vs-local-XXXXXX")
trap 'rm -rf "$work"' EXIT
cpus=$(sinfo -h -o %C | head -n 1 | cut -d/ -f4)
makeblastdb=makeblastdb
blastp=blastp
if [ -n "${PANRBH_BENCH_SEARCH_SECONDS:-}" ]; then
  makeblastdb=$here/tests/fake_tools/makeblastdb_stub
  blastp=$work/blastp
  printf '#!/bin/sh\nsleep %s\nexec %s "$@"\n' "$PANRBH_BENCH_SEARCH_SECONDS" \
    "$here/tests/fake_tools/blastp_stub" >"$blastp"
  chmod +x "$blastp"
  echo "tools: stand-ins taking ${PANRBH_BENCH_SEARCH_SECONDS} s of sleep per search"
fi

echo "cluster: $(sinfo -h -o '%D node(s), %c CPUs each' | head -n 1); MaxArraySize $(scontrol show config | sed -n 's/^MaxArraySize *= *//p'); SchedulerParameters $(scontrol show config | sed -n 's/^SchedulerParameters *= *//p')"
echo "this machine: $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg); the local runs use --jobs $cpus"

# one_run MODE DIR: prints "<run seconds> <search seconds> <searches>" from the run's summary.
one_run() {
  local mode=$1 dir=$2
  rm -rf "$dir"
  mkdir -p "$dir"
  local jobs=()
  [ "$mode" = slurm ] || jobs=(--jobs "$cpus")
  (cd "$dir" && "$bin" --executor "$mode" "${jobs[@]}" --no-extras "$data" "$makeblastdb" "$blastp" \
    50 70 >stdout.txt 2>summary.txt) || {
    echo "the $mode run failed:" >&2
    cat "$dir/stdout.txt" "$dir/summary.txt" >&2
    exit 1
  }
  awk '/^  time:/ { t = $2 } /^    search / { s = $2 } /^  searches:/ { n = $2 }
       END { print t, s, n }' "$dir/summary.txt"
}

results=()
for ((r = 1; r <= rounds; r++)); do
  if ((r % 2)); then
    read -r lt ls n < <(one_run local "$work/local")
    read -r st ss _ < <(one_run slurm "$work/slurm")
  else
    read -r st ss n < <(one_run slurm "$work/slurm")
    read -r lt ls _ < <(one_run local "$work/local")
  fi
  cmp -s "$work/local/PG.tab.txt" "$work/slurm/PG.tab.txt" &&
    cmp -s "$work/local/stdout.txt" "$work/slurm/stdout.txt" || {
    echo "round $r: the Slurm run's output differs from the local run's" >&2
    exit 1
  }
  line=$(awk -v lt="$lt" -v ls="$ls" -v st="$st" -v ss="$ss" -v n="$n" 'BEGIN {
    printf "%.3f %.3f %.3f %.3f %.2f %.0f", lt, st, ls, ss, st / lt, 1000 * (ss - ls) / n }')
  results+=("$line")
  read -r a b c d e f <<<"$line"
  echo "round $r: $n searches; run: local $a s, slurm $b s (x$e); search stage: local $c s," \
    "slurm $d s; overhead $f ms a search"
done
printf '%s\n' "${results[@]}" | awk '
  { for (i = 1; i <= 6; i++) v[i, NR] = $i }
  END {
    for (i = 1; i <= 6; i++) {
      for (j = 1; j <= NR; j++) a[j] = v[i, j]
      for (j = 1; j <= NR; j++) for (k = j + 1; k <= NR; k++) if (a[k] < a[j]) { t = a[j]; a[j] = a[k]; a[k] = t }
      m[i] = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
    }
    printf "median of %d rounds: run local %.3f s, slurm %.3f s (x%.2f); search stage local %.3f s, slurm %.3f s; overhead %.0f ms a search\n", NR, m[1], m[2], m[5], m[3], m[4], m[6]
  }'
