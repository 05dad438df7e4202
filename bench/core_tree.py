#!/usr/bin/env python3
"""Helper of bench/core_tree.sh: aligns captured core groups with one aligner, infers a tree,
compares trees. CPU seconds are the user + system time of each tool process and every process
it waited for (wait4), so a shell script that starts helpers is charged for all of them.

  core_tree.py align NAME GROUPS_DIR OUT_DIR [--jobs N]
      aligns every GROUPS_DIR/*.fa (listed in GROUPS_DIR/order.txt) with aligner NAME, checks
      each output and writes OUT_DIR/concat.fa (rows s0, s1, ... joined in row order, as the run
      joins them) and OUT_DIR/groups.tsv (CPU seconds per group); prints one tab line:
      name groups median_cpu_per_group stage_cpu wall columns reordered changed
  core_tree.py tree NAME ALIGNMENT OUT_NEWICK
      runs tree program NAME; prints: name cpu wall
  core_tree.py compare REFERENCE TREE NAMES_FILE
      Robinson-Foulds distance of the unrooted trees and the largest support difference on the
      splits both have; leaves s0, s1, ... are renamed by NAMES_FILE (one strain a line).
      prints: rf max_support_diff splits_ref splits_tree
"""
import os
import re
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

# Aligners: the argument vector ({in} the group's FASTA, {out} the file to write, or None when
# the alignment comes on standard output) and extra environment.
ALIGNERS = {
    # today's run: MAFFT chooses L-INS-i for groups this small
    "mafft-auto": (["mafft", "--amino", "--anysymbol", "--auto", "--quiet", "--thread", "1",
                    "{in}"], None, {}),
    "mafft-fftns2": (["mafft", "--amino", "--anysymbol", "--retree", "2", "--maxiterate", "0",
                      "--quiet", "--thread", "1", "{in}"], None, {}),
    "mafft-fftns1": (["mafft", "--amino", "--anysymbol", "--retree", "1", "--maxiterate", "0",
                      "--quiet", "--thread", "1", "{in}"], None, {}),
    # kalign writes a banner and its log on standard output, so its alignment goes to a file
    "kalign": (["kalign", "-n", "1", "--type", "protein", "-i", "{in}", "-o", "{out}"], "{out}",
               {}),
    # kalign's settings for distant proteins
    "kalign-divergent": (["kalign", "-n", "1", "--type", "divergent", "-i", "{in}", "-o",
                          "{out}"], "{out}", {}),
    # the program behind Debian's /usr/bin/kalign, a bash script that picks it from the CPU flags
    "kalign-direct": (["/usr/lib/kalign/kalign-avx2", "-n", "1", "--type", "protein", "-i",
                       "{in}", "-o", "{out}"], "{out}", {}),
    "clustalo": (["clustalo", "-i", "{in}", "--seqtype", "Protein", "--threads", "1",
                  "--outfmt", "fa", "--force", "-o", "{out}"], "{out}", {}),
    "muscle5": (["muscle", "-align", "{in}", "-output", "{out}", "-threads", "1"], "{out}", {}),
}

TREES = {
    "fasttree": (["fasttree", "-quiet", "-nopr", "-out", "{out}", "{in}"], {}),
    "fasttreeMP-1": (["fasttreeMP", "-quiet", "-nopr", "-out", "{out}", "{in}"],
                     {"OMP_NUM_THREADS": "1"}),
    "fasttreeMP-2": (["fasttreeMP", "-quiet", "-nopr", "-out", "{out}", "{in}"],
                     {"OMP_NUM_THREADS": "2"}),
    # fewer resamples for the SH-like supports (1000 by default)
    "fasttree-boot100": (["fasttree", "-quiet", "-nopr", "-boot", "100", "-out", "{out}", "{in}"],
                         {}),
    # the columns where the strains differ, alone (see variable_columns)
    "fasttree-variable": (["fasttree", "-quiet", "-nopr", "-out", "{out}", "{in}"], {}),
    # IQ-TREE 2 (Debian iqtree): likelihood over distinct columns, SH-aLRT supports in percent;
    # it writes its files under the prefix {out}.iq
    "iqtree": (["iqtree2", "-s", "{in}", "-m", "JTT+G4", "-fast", "-alrt", "1000", "-nt", "1",
                "-seed", "1", "-quiet", "-redo", "--prefix", "{out}.iq"], {}),
}


def variable_columns(text):
    """The joined alignment without the columns whose residues (gaps aside) are all one: they
    weigh alike on every topology but make up most of a clonal species' columns."""
    records = read_fasta(text)
    rows = [s for _, s in records]
    keep = [c for c in range(len(rows[0]))
            if len({r[c].upper() for r in rows if r[c] != "-"}) > 1]
    out = []
    for name, row in records:
        out.append(f">{name}\n" + "".join(row[c] for c in keep) + "\n")
    return "".join(out), len(keep)


def read_fasta(text):
    records = []
    for line in text.splitlines():
        if line.startswith(">"):
            records.append([line[1:].split()[0] if line[1:].split() else "", []])
        elif records and line.strip():
            records[-1][1].append(line.strip())
    return [(name, "".join(parts)) for name, parts in records]


def run_measured(argv, env_extra, stdout_path):
    env = dict(os.environ)
    env.update(env_extra)
    with open(stdout_path, "wb") as out, open(stdout_path + ".err", "wb") as err:
        proc = subprocess.Popen(argv, stdout=out, stderr=err, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    return code, usage.ru_utime + usage.ru_stime


def fill(template, values):
    out = []
    for arg in template:
        for key, value in values.items():
            arg = arg.replace(key, value)
        out.append(arg)
    return out


def align_one(name, group_path, out_dir):
    template, output, env = ALIGNERS[name]
    base = os.path.basename(group_path)[:-3]
    out_path = os.path.join(out_dir, base + ".aln")
    values = {"{in}": group_path, "{out}": out_path}
    stdout_path = out_path if output is None else os.path.join(out_dir, base + ".stdout")
    code, cpu = run_measured(fill(template, values), env, stdout_path)
    return base, code, cpu, out_path


def check_group(input_text, output_text):
    """Rows of an aligned group in s0, s1, ... order; whether the aligner reordered them; how many
    rows differ from their input once the gaps are removed (case-blind count separately)."""
    given = read_fasta(input_text)
    got = read_fasta(output_text)
    if len(got) != len(given):
        raise ValueError(f"{len(got)} rows for {len(given)}")
    names = [n for n, _ in given]
    if sorted(n for n, _ in got) != sorted(names):
        raise ValueError("names changed: " + " ".join(n for n, _ in got))
    widths = {len(s) for _, s in got}
    if len(widths) != 1:
        raise ValueError(f"rows of lengths {sorted(widths)}")
    rows = dict(got)
    reordered = [n for n, _ in got] != names
    changed = case_only = 0
    for n, s in given:
        plain = rows[n].replace("-", "")
        if plain != s:
            if plain.upper() == s.upper():
                case_only += 1
            else:
                changed += 1
    return [rows[n] for n in names], reordered, changed, case_only


def cmd_align(args):
    name, groups_dir, out_dir = args[:3]
    jobs = int(args[args.index("--jobs") + 1]) if "--jobs" in args else 1
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(groups_dir, "order.txt")) as f:
        order = [line.strip() for line in f if line.strip()]
    paths = [os.path.join(groups_dir, g + ".fa") for g in order]
    start = time.monotonic()
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda p: align_one(name, p, out_dir), paths))
    wall = time.monotonic() - start
    rows = None
    reordered = changed = case_only = failed = 0
    with open(os.path.join(out_dir, "groups.tsv"), "w") as tsv:
        for (base, code, cpu, out_path), path in zip(results, paths):
            tsv.write(f"{base}\t{code}\t{cpu:.4f}\n")
            if code != 0:
                failed += 1
                continue
            with open(path) as f, open(out_path) as g:
                try:
                    group_rows, r, c, k = check_group(f.read(), g.read())
                except ValueError as e:
                    print(f"{name}: group {base}: {e}", file=sys.stderr)
                    failed += 1
                    continue
            reordered += r
            changed += c
            case_only += k
            rows = group_rows if rows is None else [a + b for a, b in zip(rows, group_rows)]
    if rows is not None:
        with open(os.path.join(out_dir, "concat.fa"), "w") as f:
            for i, row in enumerate(rows):
                f.write(f">s{i}\n")
                for k in range(0, len(row), 60):
                    f.write(row[k:k + 60] + "\n")
    cpus = [cpu for _, _, cpu, _ in results]
    print("\t".join([name, str(len(results)), f"{statistics.median(cpus):.4f}",
                     f"{sum(cpus):.2f}", f"{wall:.1f}", str(len(rows[0]) if rows else 0),
                     str(reordered), f"{changed}/{case_only}", str(failed)]))
    return 0 if failed == 0 else 1


def cmd_tree(args):
    name, alignment, out = args[:3]
    template, env = TREES[name]
    if name.endswith("-variable"):
        with open(alignment) as f:
            text, kept = variable_columns(f.read())
        alignment = out + ".input.fa"
        with open(alignment, "w") as f:
            f.write(text)
        print(f"{name}: {kept} columns of the joined alignment", file=sys.stderr)
    start = time.monotonic()
    code, cpu = run_measured(fill(template, {"{in}": alignment, "{out}": out}), env,
                             out + ".stdout")
    wall = time.monotonic() - start
    if name == "iqtree" and code == 0:
        with open(out + ".iq.treefile") as f:
            text = f.read()
        # supports as FastTree gives them, 0 to 1
        text = re.sub(r"\)(\d+(?:\.\d+)?):", lambda m: f"){float(m.group(1)) / 100:.3f}:", text)
        with open(out, "w") as f:
            f.write(text)
    print(f"{name}\t{cpu:.2f}\t{wall:.1f}")
    return code


def splits(path, names):
    from Bio import Phylo
    tree = Phylo.read(path, "newick")
    leaves = [c.name for c in tree.get_terminals()]
    rename = {f"s{i}": n for i, n in enumerate(names)}
    leaves = [rename.get(x, x) for x in leaves]
    everyone = frozenset(leaves)
    anchor = min(everyone)
    out = {}
    for clade in tree.get_nonterminals():
        if clade is tree.root:
            continue
        side = frozenset(rename.get(c.name, c.name) for c in clade.get_terminals())
        if anchor in side:
            side = everyone - side
        if 1 < len(side) < len(everyone) - 1:
            out[side] = clade.confidence
    return everyone, out


def cmd_compare(args):
    reference, tree, names_file = args[:3]
    with open(names_file) as f:
        names = [line.strip() for line in f if line.strip()]
    leaves_a, a = splits(reference, names)
    leaves_b, b = splits(tree, names)
    if leaves_a != leaves_b:
        print("the trees have other leaves", file=sys.stderr)
        return 1
    rf = len(set(a) ^ set(b))
    diffs = [abs((a[s] or 0) - (b[s] or 0)) for s in set(a) & set(b)]
    print(f"{rf}\t{max(diffs) if diffs else 0:.3f}\t{len(a)}\t{len(b)}")
    return 0


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    command = {"align": cmd_align, "tree": cmd_tree, "compare": cmd_compare}.get(sys.argv[1])
    if command is None:
        print(__doc__, file=sys.stderr)
        return 2
    return command(sys.argv[2:])


if __name__ == "__main__":
    sys.exit(main())
