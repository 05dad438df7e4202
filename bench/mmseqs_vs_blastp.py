#!/usr/bin/env python3
"""Agreement of two panrbh run folders (for bench/mmseqs_vs_blastp.sh; standard library only).

  mmseqs_vs_blastp.py BLAST_RUN OTHER_RUN ID COV

Best hits: the same subject for a (best-hit file, query) pair of filter1/, over the pairs kept by
either run. Rows: rows of the regrouped table PG_<ID>_<COV>.txt compared as a multiset of their
cells after the row's label (labels number the rows and may differ), over the rows of the larger
table.
"""
import os
import sys


def kept_best_hits(run):
    """(best-hit file, query) -> subject, over filter1/ of a run folder."""
    kept = {}
    folder = os.path.join(run, "filter1")
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            for line in f:
                c = line.rstrip(b"\r\n").split(b"\t")
                kept[(name, c[0])] = c[1]
    return kept


def table_rows(path):
    """Header line, and the rows of a regrouped table without their labels as a count map."""
    rows = {}
    with open(path, "rb") as f:
        header = f.readline()
        for line in f:
            cells = tuple(line.rstrip(b"\r\n").split(b"\t")[1:])
            rows[cells] = rows.get(cells, 0) + 1
    return header, rows


def compare(blast_run, other_run, identity, coverage):
    a, b = kept_best_hits(blast_run), kept_best_hits(other_run)
    same = sum(1 for k, v in a.items() if b.get(k) == v)
    other = sum(1 for k, v in a.items() if k in b and b[k] != v)
    union = len(a.keys() | b.keys())
    print("best hits kept: blastp %d, mmseqs2 %d; same %d, other subject %d, blastp only %d, "
          "mmseqs2 only %d" % (len(a), len(b), same, other, len(a.keys() - b.keys()),
                               len(b.keys() - a.keys())))
    print("best-hit agreement: %.3f %% (same / kept by either)" % (100.0 * same / max(union, 1)))
    name = "PG_%s_%s.txt" % (identity, coverage)
    ha, ra = table_rows(os.path.join(blast_run, name))
    hb, rb = table_rows(os.path.join(other_run, name))
    if ha != hb:
        print("the regrouped tables have different strain columns")
    na, nb = sum(ra.values()), sum(rb.values())
    common = sum(min(n, rb.get(k, 0)) for k, n in ra.items())
    print("regrouped rows: blastp %d, mmseqs2 %d, identical %d" % (na, nb, common))
    print("regrouped-row agreement: %.3f %% (identical / rows of the larger table)" %
          (100.0 * common / max(na, nb, 1)))


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    compare(*argv[1:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
