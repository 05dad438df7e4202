#!/usr/bin/env bash
# Aligners and tree programs for --core-tree side by side, on the core groups of finished runs.
#
#   bench/core_tree.sh RUN_FOLDER...
#
# Each RUN_FOLDER is a finished blastp run (with or without --core-tree). Its core groups are
# taken the way the run takes them: panrbh itself reruns the finishing stages on a copy of the folder (--resume, so no
# search runs again) with a stand-in aligner that keeps each group's input file and a stand-in
# tree program. Every aligner then aligns every group (one process per group, as the run starts
# them), the alignments are checked and joined in row order, and a tree is inferred from each
# joined alignment. Reported per aligner: median CPU seconds per group, CPU of the whole stage
# (medians over REPEATS runs), joined columns, tree CPU, and the Robinson-Foulds distance and the
# largest support difference on shared splits against the reference tree: mafft-auto + fasttree
# on every column, what panrbh did before Kalign and the variable columns (so mafft-auto must be
# among the aligners measured in OUT). A last table sets that beside panrbh's default (kalign +
# fasttree-variable): alignment stage and tree CPU, their sum, RF distance, support difference. CPU seconds are user + system time of the
# tools and everything they started (wait4), so the figures hold on a busy machine; wall times
# are shown but depend on the load.
#
# Settings (environment):
#   PANRBH       the panrbh program (default: build/panrbh of this tree)
#   OUT          where the copies, groups, alignments and tables go (default: a new /tmp folder)
#   ALIGNERS     aligners to try, names from bench/core_tree.py
#                (default: mafft-auto mafft-fftns2 mafft-fftns1 kalign kalign-direct clustalo muscle5)
#   REPEATS      runs of the alignment stage per aligner (default 3; 0 keeps the alignments
#                and figures of an earlier call and runs the trees alone)
#   JOBS         groups aligned at once (default 2); CPU figures do not depend on it
#   TREES        tree programs run on every aligner's joined alignment
#                (default: fasttree fasttree-variable)
#   EXTRA_TREES  tree programs run only for the aligners in EXTRA_FOR
#                (default: fasttreeMP-1 fasttreeMP-2; EXTRA_FOR default: mafft-auto kalign)
#   TREE_REPEATS runs of each tree program (default 1)
#   PYTHON       a Python 3 with Biopython (default: /usr/bin/python3)
#   RUN_ARGS     options the runs were made with that choose their search, such as
#                "--search mmseqs2" (default: none), so that taking the groups searches nothing
#   INPUT        the input folder the runs were given (default: the folder of the strain files
#                their records name; give it when that was a folder of links, whose records
#                name the files the links point to)
# Aligners: mafft-auto (the run's), mafft-fftns2, mafft-fftns1, kalign, kalign-divergent,
# kalign-direct (kalign without Debian's dispatching script), clustalo, muscle5. Tree programs:
# fasttree (the run's), fasttreeMP-1 and fasttreeMP-2 (OMP_NUM_THREADS 1 and 2),
# fasttree-boot100 (100 resamples for the supports), fasttree-variable (fasttree on the columns
# where the strains differ), iqtree (IQ-TREE 2, JTT+G4, -fast, SH-aLRT supports over 100). Figures are kept per aligner under OUT/<set>/<aligner>/: a later
# call with the same OUT and other ALIGNERS adds to them, and the table shows every aligner
# measured there.
# A folder of OUT already holding a set's captured groups is reused.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
helper="$here/bench/core_tree.py"
python=${PYTHON:-/usr/bin/python3}  # Debian's, which has Biopython
[ $# -ge 1 ] || { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
panrbh=$(realpath "${PANRBH:-$here/build/panrbh}")
out=${OUT:-$(mktemp -d /tmp/panrbh-core-tree-XXXXXX)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
aligners=${ALIGNERS:-mafft-auto mafft-fftns2 mafft-fftns1 kalign kalign-direct clustalo muscle5}
repeats=${REPEATS:-3}
jobs=${JOBS:-2}
trees=${TREES:-fasttree fasttree-variable}
extra_trees=${EXTRA_TREES-fasttreeMP-1 fasttreeMP-2}
extra_for=${EXTRA_FOR-mafft-auto kalign}
tree_repeats=${TREE_REPEATS:-1}
read -r -a run_args <<<"${RUN_ARGS:-}"

# The stand-in aligner: keeps the group's input (.panrbh/partial/core_tree.<group>.fa, its last
# argument) and answers with the sequences padded to one length, which the run accepts.
cat >"$out/capture-aligner" <<'EOF'
#!/usr/bin/env bash
in=${!#}
name=$(basename "$in" .fa)
name=${name#core_tree.}
cp "$in" "$PANRBH_BENCH_GROUPS/$name.fa"
echo "$name" >>"$PANRBH_BENCH_GROUPS/order.txt"
awk '/^>/ { n++; name[n] = $0; next } { seq[n] = seq[n] $0 }
     END { for (i = 1; i <= n; i++) if (length(seq[i]) > w) w = length(seq[i])
           for (i = 1; i <= n; i++) { s = seq[i]; while (length(s) < w) s = s "-"; print name[i]; print s } }' "$in"
EOF
# The stand-in tree program (-quiet -nopr -out FILE INPUT): a comb of the leaves.
cat >"$out/capture-tree" <<'EOF'
#!/usr/bin/env bash
n=$(grep -c '^>' "$5")
t="s0,s1"
for ((i = 2; i < n; i++)); do t="($t),s$i"; done
echo "($t);" >"$4"
EOF
chmod +x "$out/capture-aligner" "$out/capture-tree"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

capture() {  # run folder, set folder
  local run=$1 set=$2
  if [ -s "$set/groups/order.txt" ]; then return; fi
  rm -rf "$set/copy" "$set/groups"
  mkdir -p "$set/groups"
  cp -a "$run" "$set/copy"
  local record input pg identity coverage makeblastdb blastp
  # (globs, not ls | head: with pipefail, ls killed by SIGPIPE on a long listing ends the script)
  local records=("$set"/copy/.panrbh/done/db/*)
  record=${records[0]}
  input=${INPUT:-$(dirname "$(awk -F'\t' '$1 == "input" { print $3; exit }' "$record")")}
  makeblastdb=$(awk -F'\t' '$1 == "arg" { print $2; exit }' "$record")
  records=("$set"/copy/.panrbh/done/blastout/*)
  record=${records[0]}
  blastp=$(awk -F'\t' '$1 == "arg" { print $2; exit }' "$record")
  records=("$set"/copy/PG_*_*.txt)
  pg=$(basename "${records[0]}")
  identity=$(echo "$pg" | sed 's/^PG_\(.*\)_\(.*\)\.txt$/\1/')
  coverage=$(echo "$pg" | sed 's/^PG_\(.*\)_\(.*\)\.txt$/\2/')
  makeblastdb=${makeblastdb:-makeblastdb} blastp=${blastp:-blastp}  # none recorded by an MMseqs2 run
  rm -f "$set"/copy/core_gene_*
  (cd "$set/copy" && PANRBH_BENCH_GROUPS="$set/groups" "$panrbh" --resume --core-tree --quiet \
    --jobs 1 --aligner mafft --mafft "$out/capture-aligner" --fasttree "$out/capture-tree" ${run_args[@]+"${run_args[@]}"} \
    "$input" "$makeblastdb" "$blastp" "$identity" "$coverage" >/dev/null)
  echo "$(basename "$run"): $(wc -l <"$set/groups/order.txt") core groups captured from $input" >&2
}

for run in "$@"; do
  run=$(cd "$run" && pwd)
  name=$(basename "$run")
  set="$out/$name"
  mkdir -p "$set"
  capture "$run" "$set"
  IFS=$'\t' read -r -a header <"$run/PG.tab.txt"
  printf '%s\n' "${header[@]:1}" | sed '/^$/d' >"$set/names.txt"
  # The reference: MAFFT (--auto) and FastTree on every column.
  reference="$set/reference.newick"
  for a in $aligners; do
    mkdir -p "$set/$a"
    [ "$repeats" -gt 0 ] && : >"$set/$a/align.tsv"
    for ((r = 1; r <= repeats; r++)); do
      line=$("$python" "$helper" align "$a" "$set/groups" "$set/$a" --jobs "$jobs") || true
      echo "$name: $line" >&2
      printf '%s\t%s\n' "$r" "$line" >>"$set/$a/align.tsv"
    done
  done
  if [ ! -s "$reference" ]; then
    [ -s "$set/mafft-auto/concat.fa" ] || { echo "$name: mafft-auto has not been measured in $out" >&2; exit 1; }
    "$python" "$helper" tree fasttree "$set/mafft-auto/concat.fa" "$reference" >"$set/reference.tsv"
  fi
  if [ -s "$run/core_gene_alignment.aln" ] && [ -s "$set/mafft-auto/concat.fa" ]; then
    if cmp -s <(grep -v '^>' "$run/core_gene_alignment.aln") <(grep -v '^>' "$set/mafft-auto/concat.fa"); then
      echo "$name: mafft-auto joins the same alignment as the run" >&2
    else
      echo "$name: mafft-auto joins another alignment than the run's" >&2
    fi
  fi
  for a in $aligners; do
    [ -s "$set/$a/concat.fa" ] || continue
    touch "$set/$a/trees.tsv"
    [ "$a" = kalign-direct ] && continue  # the same alignment as kalign
    list=$trees
    case " $extra_for " in *" $a "*) list="$list $extra_trees" ;; esac
    for t in $list; do
      awk -F'\t' -v t="$t" '$3 != t' "$set/$a/trees.tsv" >"$set/$a/trees.tsv.new"
      mv "$set/$a/trees.tsv.new" "$set/$a/trees.tsv"
      for ((r = 1; r <= tree_repeats; r++)); do
        # The reference is this very tree: its first run is taken over, not made again.
        if [ "$a/$t" = mafft-auto/fasttree ] && [ "$r" = 1 ] && [ -s "$set/reference.tsv" ]; then
          cp "$reference" "$set/$a/$t.newick"
          tree_line=$(cat "$set/reference.tsv")
        else
          tree_line=$("$python" "$helper" tree "$t" "$set/$a/concat.fa" "$set/$a/$t.newick")
        fi
        cmp_line=$("$python" "$helper" compare "$reference" "$set/$a/$t.newick" "$set/names.txt")
        echo "$name: $a $tree_line $cmp_line" >&2
        printf '%s\t%s\t%s\t%s\n' "$r" "$a" "$tree_line" "$cmp_line" >>"$set/$a/trees.tsv"
      done
    done
  done
done

# The table: one line per set, aligner and tree program (medians over the repeats), for every
# aligner measured in OUT so far.
echo
echo "| set | aligner | CPU s/group | stage CPU s | columns | tree | tree CPU s | tree wall s | RF | max support diff |"
echo "|---|---|---:|---:|---:|---|---:|---:|---:|---:|"
for run in "$@"; do
  name=$(basename "$(cd "$run" && pwd)")
  set="$out/$name"
  for dir in "$set"/*/; do
    a=$(basename "$dir")
    [ -s "$dir/align.tsv" ] || continue
    per_group=$(cut -f4 "$dir/align.tsv" | median)
    stage=$(cut -f5 "$dir/align.tsv" | median)
    columns=$(cut -f7 "$dir/align.tsv" | tail -1)
    tree_names=$( (cut -f3 "$dir/trees.tsv" 2>/dev/null || true) | awk '!seen[$0]++')
    if [ -z "$tree_names" ]; then
      echo "| $name | $a | $per_group | $stage | $columns | - | - | - | - | - |"
      continue
    fi
    for t in $tree_names; do
      pick() { awk -F'\t' -v t="$t" -v c="$1" '$3 == t { print $c }' "$dir/trees.tsv"; }
      echo "| $name | $a | $per_group | $stage | $columns | $t | $(pick 4 | median) | $(pick 5 | median) | $(pick 6 | tail -1) | $(pick 7 | tail -1) |"
    done
  done
done
# Before (mafft-auto + fasttree on every column) and after (panrbh's default: kalign +
# fasttree-variable), per set: the CPU seconds of the alignment stage, of the tree and of both.
echo
echo "| set | before: stage + tree CPU s | after: stage + tree CPU s | before / after | RF | max support diff |"
echo "|---|---:|---:|---:|---:|---:|"
for run in "$@"; do
  name=$(basename "$(cd "$run" && pwd)")
  set="$out/$name"
  cost() {  # aligner, tree program: "stage tree sum"
    local dir="$set/$1" stage tree
    [ -s "$dir/align.tsv" ] && [ -s "$dir/trees.tsv" ] || { echo "- - -"; return; }
    stage=$(cut -f5 "$dir/align.tsv" | median)
    tree=$(awk -F'\t' -v t="$2" '$3 == t { print $4 }' "$dir/trees.tsv" | median)
    echo "$stage $tree $(awk -v a="$stage" -v b="$tree" 'BEGIN { printf "%.1f", a + b }')"
  }
  read -r b_stage b_tree b_sum <<<"$(cost mafft-auto fasttree)"
  read -r a_stage a_tree a_sum <<<"$(cost kalign fasttree-variable)"
  rf=$(awk -F'\t' '$3 == "fasttree-variable" { print $6 }' "$set/kalign/trees.tsv" 2>/dev/null | tail -1)
  sd=$(awk -F'\t' '$3 == "fasttree-variable" { print $7 }' "$set/kalign/trees.tsv" 2>/dev/null | tail -1)
  ratio=$(awk -v a="$b_sum" -v b="$a_sum" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }')
  echo "| $name | $b_stage + $b_tree = $b_sum | $a_stage + $a_tree = $a_sum | $ratio | ${rf:--} | ${sd:--} |"
done
echo
echo "(figures under $out)"
