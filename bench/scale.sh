#!/usr/bin/env bash
# How a run grows with the number of strains N and the proteins per strain M: per size, panrbh's
# peak memory, the run's, the disk and files of each run folder, and the CPU of each stage; then
# the exponents fitted to them and what they give at 1,000 strains of 4,000 proteins.
#
#   bench/scale.sh [options] <build-folder>
#
#   --sizes LIST    sizes to run, blank- or comma-separated: N (strains of the default core) or
#                   NxC (N strains sharing C core proteins); every strain adds 10 of its own, so
#                   M = C + 10 (default "12 24 48 96 192 48x560 48x1120")
#   --input LIST    folders of real proteomes (one FASTA file a strain, nothing else) to run as
#                   well, comma-separated, with --search blastp or mmseqs2; their figures are
#                   shown, not fitted (--sizes "" runs them alone)
#   --core C        the default core (default 280)
#   --search S      fake (default): the stand-ins of bench/fake_search.cpp for makeblastdb and
#                   blastp, which write hit tables of the real ones' shape at once (hits per
#                   query per strain: --hits); blastp or mmseqs2: the real tools (Debian's
#                   ncbi-blast+, mmseqs2)
#   --hits K        hits per query and strain of the fake blastp, on average (default 1.6, what
#                   MMseqs2 finds on these proteomes)
#   --layout LIST   the run-folder layouts to measure, e.g. "per-pair,packed", each passed to
#                   panrbh as --layout when its --help offers that option; without the option
#                   only panrbh's default layout (per-pair) is measured (default: every layout
#                   that --help lists as "--layout A|B")
#   -j N            panrbh --jobs (default 2)
#   --extras        let panrbh write the extra outputs and the report page too (without it every
#                   run passes --no-extras)
#   --work DIR      scratch folder (default a new one under /tmp, removed at the end)
#   --keep          keep the run folders
#   --min-free GB   stop before a size when the scratch file system has less free (default 10)
#   --figures FILE  also keep the figures (one line per run) in FILE
#   --fit FILE      only fit and extrapolate the figures of an earlier run's --figures FILE
#
# Memory: "panrbh" is the high-water mark of panrbh's own resident memory (VmHWM, read every
# 0.25 s, the largest reading; also the largest by the end of each stage, which tells the stage
# that set it), and in parentheses the last reading within the search stage (what the search
# itself holds); "largest" is /usr/bin/time -v's maximum resident set
# size, that of the largest single process of the run (panrbh or a tool); "sum" is the largest
# sum of the resident memory of panrbh and every process under it at a reading. Disk: `du -sk`
# (blocks in use) and the entries (`find | wc -l`) of db, blastout, filter1, filter2, .panrbh and
# the whole run folder. CPU per stage: panrbh's own CPU and its tools' in each stage's span of
# wall time (from the summary), read from /proc every 0.25 s.
#
# Fits: least squares of log(figure) on log(N) and log(M) over the sizes; with a single M the
# figure is taken as growing linearly with M (marked "M^1 assumed").
#
# Example (a build in build/, as in the README):
#   bench/scale.sh build
#   bench/scale.sh --sizes 500x40 --work /tmp/big build      # the stages after the search, large
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
sizes="12 24 48 96 192 48x560 48x1120"
inputs=
core=280
search=fake
hits=1.6
layouts=
jobs=2
extras_args=(--no-extras)
work=
keep=0
min_free=10
keep_figures=
fit_only=
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes=$2; shift 2 ;;
    --input) inputs=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --search) search=$2; shift 2 ;;
    --hits) hits=$2; shift 2 ;;
    --layout) layouts=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    --extras) extras_args=(); shift ;;
    --work) work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --min-free) min_free=$2; shift 2 ;;
    --figures) keep_figures=$2; shift 2 ;;
    --fit) fit_only=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -e/p' "$0" | sed '$d'; exit 0 ;;
    *) break ;;
  esac
done
# The fits, per layout, of each figure on N and M, and the figure at 1,000 x 4,000.
fit_figures() {  # figures file
  echo
  echo "fitted: figure ~ N^a * M^b (least squares of the logarithms) -> at 1,000 strains x 4,000 proteins;"
  echo "        the last step in N alone -> the same from the largest size"
  awk '
    function fit(layout, col, name, unit, scale,   i, k, x, y, z, sx, sy, sz, sxx, syy, sxy, sxz, syz, d, a, b, c, mvar, at, top, below, e, step) {
      k = 0
      for (i = 1; i <= rows; ++i) {
        if (L[i] != layout || V[i, col] <= 0) continue
        k++; x = log(N[i]); y = log(M[i]); z = log(V[i, col])
        sx += x; sy += y; sz += z; sxx += x * x; syy += y * y; sxy += x * y; sxz += x * z; syz += y * z
      }
      if (k < 2) return
      # Centred normal equations of z = c + a x + b y.
      sxx -= sx * sx / k; syy -= sy * sy / k; sxy -= sx * sy / k; sxz -= sx * sz / k; syz -= sy * sz / k
      mvar = syy > 1e-9
      if (mvar) {
        d = sxx * syy - sxy * sxy
        if (d < 1e-12) return
        a = (sxz * syy - syz * sxy) / d; b = (syz * sxx - sxz * sxy) / d
      } else {
        if (sxx < 1e-12) return
        a = sxz / sxx; b = 1
      }
      c = (sz - a * sx - b * sy) / k
      at = exp(c + a * log(1000) + b * log(4000)) * scale
      # A fixed part (a few MB, a few files) flattens the fit at small N: the step between the two
      # largest N of the largest N'"'"'s M gives the exponent where the figure is heading, and from
      # the largest size, with the fitted M exponent, a second extrapolation.
      top = 0
      for (i = 1; i <= rows; ++i) if (L[i] == layout && V[i, col] > 0 && (top == 0 || N[i] > N[top])) top = i
      below = 0
      for (i = 1; i <= rows; ++i) {
        if (L[i] == layout && V[i, col] > 0 && M[i] == M[top] && N[i] < N[top] && (below == 0 || N[i] > N[below])) below = i
      }
      step = ""
      if (below) {
        e = log(V[top, col] / V[below, col]) / log(N[top] / N[below])
        step = sprintf("; %d to %d strains N^%.2f -> %.3g", N[below], N[top], e, V[top, col] * exp(e * log(1000 / N[top]) + b * log(4000 / M[top])) * scale)
      }
      printf "  %-8s %-24s N^%.2f M^%.2f%s -> %.3g%s%s\n", layout, name, a, b, (mvar ? "" : " (M^1 assumed)"), at, step, (unit == "" ? "" : " " unit)
    }
    {
      rows++; L[rows] = $1; N[rows] = $2; M[rows] = $3
      for (i = 4; i <= 19; ++i) V[rows, i] = $i
      # stage CPU: panrbh + tools, by stage name, from field 20 on in threes
      for (i = 20; i + 2 <= NF; i += 3) { V[rows, "s:" $i] = $(i + 1) + $(i + 2); stages[$i] = 1 }
      layouts[$1] = 1
    }
    END {
      for (l in layouts) {
        fit(l, 4, "panrbh peak memory", "GB", 1 / 1048576)
        fit(l, 19, "panrbh peak, search", "GB", 1 / 1048576)
        fit(l, 5, "largest process", "GB", 1 / 1048576)
        fit(l, 6, "sum of the processes", "GB", 1 / 1048576)
        split("db blastout filter1 filter2 .panrbh", f, " ")
        for (j = 1; j <= 5; ++j) {
          fit(l, 5 + 2 * j, f[j] " disk", "GB", 1 / 1048576)
          fit(l, 6 + 2 * j, f[j] " entries", "", 1)
        }
        fit(l, 17, "run folder disk", "GB", 1 / 1048576)
        fit(l, 18, "run folder entries", "", 1)
        for (s in stages) fit(l, "s:" s, "CPU " s, "CPU s", 1)
      }
    }' "$1"
}

if [ -n "$fit_only" ]; then
  fit_figures "$fit_only"
  exit 0
fi
if [ $# -ne 1 ]; then
  echo "usage: $0 [options] <build-folder>  (--help for the options)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
panrbh=$build/panrbh
for f in "$panrbh" "$build/bench/close_strains"; do
  [ -x "$f" ] || { echo "$0: $f is missing: build the project first" >&2; exit 2; }
done

# The layouts that --help offers ("--layout A|B"), if any.
offered=$("$panrbh" --help | sed -n 's/^ *--layout[ =]\([A-Za-z|-]*\).*/\1/p' | head -n 1)
has_layout=0
[ -n "$offered" ] && has_layout=1
if [ -z "$layouts" ]; then
  layouts=per-pair
  [ "$has_layout" = 1 ] && layouts=${offered//|/,}
fi
if [ "$has_layout" = 0 ] && [ "$layouts" != per-pair ]; then
  echo "$0: this panrbh has no --layout option; measuring the per-pair layout alone" >&2
  layouts=per-pair
fi

if [ -n "$work" ]; then
  mkdir -p "$work"
  work=$(cd "$work" && pwd)
else
  work=$(mktemp -d /tmp/panrbh-scale-XXXXXX)
fi
[ "$keep" = 1 ] || trap 'rm -rf "$work"' EXIT

case "$search" in
  fake)
    [ -x "$build/bench/fake_search" ] || { echo "$0: $build/bench/fake_search is missing" >&2; exit 2; }
    mkdir -p "$work/tools"
    ln -sf "$build/bench/fake_search" "$work/tools/makeblastdb"
    ln -sf "$build/bench/fake_search" "$work/tools/blastp"
    makeblastdb=$work/tools/makeblastdb blastp=$work/tools/blastp search_args=() ;;
  blastp) makeblastdb=makeblastdb blastp=blastp search_args=() ;;
  mmseqs2) makeblastdb=makeblastdb blastp=blastp search_args=(--search mmseqs2) ;;
  *) echo "$0: --search fake|blastp|mmseqs2" >&2; exit 2 ;;
esac
export PANRBH_FAKE_HITS=$hits
if [ -n "$inputs" ] && [ "$search" = fake ]; then
  echo "$0: --input needs --search blastp or mmseqs2 (the stand-ins know only synthetic strains)" >&2
  exit 2
fi

figures=$work/figures.txt
: >"$figures"
what=$search
[ "$search" = fake ] && what="the stand-ins, $hits hits per query and strain"
echo "panrbh --jobs $jobs ${extras_args[*]:+${extras_args[*]} }${search_args[*]:+${search_args[*]} }(search: $what), identity 50, coverage 70;" \
  "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %5s %5s | %-30s | %-10s %-10s %-10s %-10s %-10s %-10s | %s\n' layout N M \
  "memory MB panrbh (search)/largest/sum" "db" blastout filter1 filter2 .panrbh total \
  "CPU s per stage: panrbh+tools (wall s)"
printf '%-8s %5s %5s | %-30s | %-65s |\n' "" "" "" "" \
  "(each folder: MB in use / entries)"

# kB in use and entries of a folder (0 0 when it is missing).
folder_size() {
  if [ -e "$1" ]; then
    echo "$(du -sk "$1" | cut -f1) $(find "$1" | wc -l)"
  else
    echo "0 0"
  fi
}

# CPU of each stage from the samples and the summary's stage times: "name own tools wall" lines.
stage_cpu() {  # samples, summary
  awk -v OFS='\t' '
    FNR == NR { n++; t[n] = $1; own[n] = $2; tools[n] = $3; hwm[n] = $4; next }
    /^  time:/ { in_times = 1; next }
    in_times && /^    / {
      line = $0; sub(/^ +/, "", line)
      match(line, / +[0-9.]+ s/)
      name = substr(line, 1, RSTART - 1)
      wall = substr(line, RSTART, RLENGTH); sub(/ s$/, "", wall); wall += 0
      k++; stage[k] = name; span[k] = wall
      next
    }
    in_times { in_times = 0 }
    function at(x, arr,   i) {  # the reading at time x, linear between samples
      if (n == 0) return 0
      if (x <= t[1]) return arr[1] * (t[1] > 0 ? x / t[1] : 1)
      for (i = 2; i <= n; ++i) if (t[i] >= x) return arr[i - 1] + (arr[i] - arr[i - 1]) * (x - t[i - 1]) / (t[i] - t[i - 1])
      return arr[n]
    }
    function peak(x,   i, m) {  # the largest high-water mark read by time x
      m = 0
      for (i = 1; i <= n && t[i] <= x; ++i) if (hwm[i] > m) m = hwm[i]
      return m
    }
    END {
      from = 0
      for (i = 1; i <= k; ++i) {
        to = from + span[i]
        if (i == k) to = 1e18  # the last stage takes what the process did after it too
        printf "%s\t%.2f\t%.2f\t%.3f\t%d\n", stage[i], at(to, own) - at(from, own), at(to, tools) - at(from, tools), span[i], peak(to)
        from = to
      }
    }' "$1" "$2"
}

# panrbh's peak (kB) by the end of the search stage: the last reading within the stages up to
# and including the search (0 when the summary has no search stage).
search_peak() {  # samples, summary
  awk '
    FNR == NR { n++; t[n] = $1; hwm[n] = $4; next }
    /^  time:/ { in_times = 1; next }
    in_times && /^    / {
      line = $0; sub(/^ +/, "", line)
      match(line, / +[0-9.]+ s/)
      name = substr(line, 1, RSTART - 1)
      wall = substr(line, RSTART, RLENGTH); sub(/ s$/, "", wall)
      upto += wall
      if (name == "search" && !found) { found = 1; end = upto }
      next
    }
    in_times { in_times = 0 }
    END {
      peak = 0
      for (i = 1; found && i <= n && t[i] <= end; ++i) peak = hwm[i]
      print peak
    }' "$1" "$2"
}

run_one() {  # layout, strains, core [, a folder of real proteomes instead]
  local layout=$1 n=$2 c=$3 real=${4:-}
  local m=$((c + 10))
  local set=$work/in-${n}x$c name=${n}x$c
  if [ -n "$real" ]; then
    set=$real name=$(basename "$real")
    n=$(find "$set" -mindepth 1 -maxdepth 1 | wc -l)
  fi
  local free_gb
  free_gb=$(df -Pk "$work" | awk 'NR == 2 { print int($4 / 1048576) }')
  if [ "$free_gb" -lt "$min_free" ]; then
    echo "stopped before $layout ${n}x$m: $free_gb GB free on $work's file system" >&2
    return 1
  fi
  [ -d "$set" ] || "$build/bench/close_strains" "$set" "$n" "$c" >/dev/null
  local dir=$work/run-$layout-$name
  rm -rf "$dir"
  mkdir -p "$dir"
  local layout_args=()
  [ "$has_layout" = 1 ] && layout_args=(--layout "$layout")
  (
    cd "$dir"
    # The watch starts first and waits for panrbh's process id (sh hands its own on by exec).
    python3 "$here/scale_sample.py" pid 0.25 >samples.txt &
    watch=$!
    PANRBH_FAKE_CORE=$c /usr/bin/time -v -o time.txt sh -c 'echo $$ >pid; exec "$@"' sh \
      "$panrbh" --jobs "$jobs" "${extras_args[@]}" "${layout_args[@]}" "${search_args[@]}" \
      "$set" "$makeblastdb" "$blastp" 50 70 >stdout.txt 2>summary.txt
    wait "$watch"
  ) || {
    echo "panrbh failed in $dir:" >&2
    tail -n 20 "$dir/summary.txt" >&2
    return 1
  }
  # A real set's M: its proteins per strain, from the summary.
  [ -n "$real" ] && m=$(awk -v n="$n" '/^  proteins:/ { printf "%.0f", $2 / n }' "$dir/summary.txt")
  local own_kb search_kb largest_kb sum_kb
  # The largest reading: the last one may come as the process lets go of its memory.
  own_kb=$(awk 'BEGIN { m = 0 } $4 > m { m = $4 } END { print m }' "$dir/samples.txt")
  search_kb=$(search_peak "$dir/samples.txt" "$dir/summary.txt")
  largest_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$dir/time.txt")
  sum_kb=$(awk 'BEGIN { m = 0 } $5 > m { m = $5 } END { print m }' "$dir/samples.txt")
  local sizes_line="" total_kb=0 total_files=0 kb files
  for f in db blastout filter1 filter2 .panrbh; do
    read -r kb files < <(folder_size "$dir/$f")
    sizes_line+=" $kb $files"
  done
  read -r total_kb total_files < <(folder_size "$dir")
  stage_cpu "$dir/samples.txt" "$dir/summary.txt" >"$dir/stages.txt"
  local stages
  stages=$(awk -F'\t' '{ printf "%s%s %.1f+%.1f (%.1f)", (NR > 1 ? ", " : ""), $1, $2, $3, $4 }' "$dir/stages.txt")
  # figures: layout N M own largest sum, then kB and entries per folder, total, own by the
  # search's end, then stages; a real set's are shown, not fitted
  [ -n "$real" ] || echo "$layout $n $m $own_kb $largest_kb $sum_kb$sizes_line $total_kb $total_files $search_kb" \
    "$(awk -F'\t' '{ gsub(/ /, "_", $1); printf " %s %s %s", $1, $2, $3 }' "$dir/stages.txt")" >>"$figures"
  awk -v layout="$layout" -v n="$n" -v m="$m" -v own="$own_kb" -v big="$largest_kb" -v sum="$sum_kb" \
    -v search="$search_kb" \
    -v rest="$sizes_line $total_kb $total_files" -v stages="$stages" 'BEGIN {
      split(rest, r, " ")
      mem = sprintf("%.0f (%.0f)/%.0f/%.0f", own / 1024, search / 1024, big / 1024, sum / 1024)
      line = sprintf("%-8s %5d %5d | %-30s |", layout, n, m, mem)
      for (i = 1; i <= 11; i += 2) line = line sprintf(" %-10s", sprintf("%.0f/%d", r[i] / 1024, r[i + 1]))
      print line " | " stages
    }'
  [ -n "$real" ] && echo "         ($real)"
  awk -F'\t' '{ printf "%s%s %.0f", (NR > 1 ? ", " : "         panrbh peak MB by the end of: "), $1, $5 / 1024 }
    END { print "" }' "$dir/stages.txt"
  [ "$keep" = 1 ] || rm -rf "$dir"
}

for size in ${sizes//,/ }; do
  n=${size%%x*}
  c=$core
  [ "$size" != "$n" ] && c=${size#*x}
  for layout in ${layouts//,/ }; do
    run_one "$layout" "$n" "$c" || break 2
  done
done
for folder in ${inputs//,/ }; do
  for layout in ${layouts//,/ }; do
    run_one "$layout" 0 0 "$(cd "$folder" && pwd)" || break 2
  done
done

fit_figures "$figures"
if [ -n "$keep_figures" ]; then
  cp "$figures" "$keep_figures"
  echo "(figures: $keep_figures)"
fi
