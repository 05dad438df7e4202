#!/usr/bin/env python3
"""Helpers of bench/mmseqs_vs_blastp.sh (standard library only).

  prepare IN_DIR WORK [E]       one FASTA of every strain's proteins, headers ">N" (N = 1, 2, ...);
                                prints the e-value cut-off to give MMseqs2 (see split)
  columns                       the convertalis --format-output that split reads
  split IN_DIR HITS OUT [E]     MMseqs2 hits to hit tables OUT/<A>.vs.<B>.out in BLAST's
                                12-column format, each query's hits best first
  recheck IN_DIR OUT WORK ID COV ID_MARGIN COV_MARGIN MIN_GAPS JOBS MAKEBLASTDB BLASTP
                                searches again with blastp the queries whose first hit against a
                                strain lies near the thresholds, and puts blastp's lines in place
  compare BLAST_RUN OTHER_RUN ID COV   agreement of two panrbh run folders

prepare and split are the prototype of the MMseqs2 search path: they read the strain files the
way the run does (every entry of the folder is a strain, A.fasta giving strain A; a header is a
line holding '>'; the ID is the header without its first byte up to the first space or tab; CR
and LF are trimmed), and number the proteins in the same order, so a hit's N maps back to its
strain, its ID and its place in the strain file. MMseqs2 never sees our IDs: its createdb
shortens headers such as gi|1|ref|NP_1.1| to NP_1.1, sp|P1|X_Y to P1 and gi|6 to nothing.
"""
import concurrent.futures
import operator
import os
import re
import subprocess
import sys

HIT_COLUMNS = "query,target,evalue,raw,bits,qstart,qend,tstart,tend,cigar"
CIGAR_RUN = re.compile(rb"([0-9]+)([MID])")
UPPER = bytes.maketrans(b"abcdefghijklmnopqrstuvwxyz", b"ABCDEFGHIJKLMNOPQRSTUVWXYZ")


class Strain:
    def __init__(self, name, path):
        self.name = name  # bytes
        self.path = path  # bytes
        self.proteins = []  # [(id, header line, sequence)], all bytes


def read_strains(in_dir):
    """The strains of the folder, in the order of the sorted entry names."""
    folder = os.fsencode(in_dir)
    strains = []
    for entry in sorted(os.listdir(folder)):
        strain = Strain(entry.replace(b".fasta", b""), os.path.join(folder, entry))
        current = None
        with open(strain.path, "rb") as f:
            for raw in f:
                line = raw.strip(b"\r\n")
                if b">" in line:
                    rest = line[1:]
                    ends = [i for i in (rest.find(b" "), rest.find(b"\t")) if i >= 0]
                    current = (rest[:min(ends, default=len(rest))], line, [])
                    strain.proteins.append(current)
                elif line and current is not None:
                    current[2].append(line)
        strain.proteins = [(pid, header, b"".join(seq)) for pid, header, seq in strain.proteins]
        strains.append(strain)
    return strains


def numbered(strains):
    """Yields (N, strain index, ordinal in the strain file, id, sequence), N from 1."""
    n = 0
    for s, strain in enumerate(strains):
        for k, (pid, _, seq) in enumerate(strain.proteins):
            n += 1
            yield n, s, k, pid, seq


def prepare(in_dir, work, max_evalue):
    strains = read_strains(in_dir)
    residues = [0] * len(strains)
    with open(os.path.join(work, "all.fasta"), "wb") as out:
        for n, s, _, _, seq in numbered(strains):
            residues[s] += len(seq)
            # blastp finds nothing for an empty query; MMseqs2 is not given one at all.
            if seq:
                out.write(b">%d\n%s\n" % (n, seq))
    # split rescales MMseqs2's e-values to one strain's database: the search must let through
    # every hit that can reach max_evalue in the smallest strain.
    print("%.6g" % (max_evalue * sum(residues) / max(min(residues), 1)))


def blast_evalue(e):
    """An e-value as BLAST+ writes it in its tabular output."""
    if e < 1.0e-180:
        return "0.0"
    if e < 0.0009:
        return "%.2e" % e
    if e < 0.1:
        return "%.3f" % e
    if e < 1.0:
        return "%.2f" % e
    if e < 10.0:
        return "%.1f" % e
    return "%.0f" % e


def blast_bits(b):
    """A bit score as BLAST+ writes it in its tabular output."""
    if b > 99999:
        return "%.3e" % b
    if b > 99.9:
        return "%d" % int(b)
    return "%.1f" % b


def count_columns(cigar, qseq, tseq, qstart, tstart):
    """Identities, alignment length, mismatches and gap openings of an alignment, counted from
    its CIGAR string (M: aligned pair, I: query residue against a gap, D: subject residue against
    a gap) and our own sequences; case does not matter, as in blastp. MMseqs2's own nident and
    mismatch columns are not used: in about one alignment in twenty, the Debian build counts one
    or two identities as mismatches."""
    i, j = qstart - 1, tstart - 1
    nident = alnlen = gaps = gapopen = 0
    for count, op in CIGAR_RUN.findall(cigar):
        n = int(count)
        alnlen += n
        if op == b"M":
            q, t = qseq[i:i + n].translate(UPPER), tseq[j:j + n].translate(UPPER)
            nident += sum(map(operator.eq, q, t))
            i, j = i + n, j + n
        else:
            gaps += n
            gapopen += 1
            if op == b"I":
                i += n
            else:
                j += n
    return nident, alnlen, alnlen - nident - gaps, gapopen


def table_name(a, b):
    return a.name + b".vs." + b.name + b".out"


def split(in_dir, hits_path, out_dir, max_evalue):
    strains = read_strains(in_dir)
    proteins = {}  # N -> (strain index, ordinal, id, sequence)
    residues = [0] * len(strains)
    for n, s, k, pid, seq in numbered(strains):
        proteins[n] = (s, k, pid, seq)
        residues[s] += len(seq)
    total = sum(residues)
    tables = {}  # (query N, subject strain index) -> [(sort key, line)]
    with open(hits_path, "rb") as f:
        for raw in f:
            c = raw.rstrip(b"\n").split(b"\t")
            q, t = int(c[0]), int(c[1])
            qs, _, qid, qseq = proteins[q]
            ts, tk, tid, tseq = proteins[t]
            if qs == ts:
                continue
            # MMseqs2's e-value is for a database of all strains, blastp's for the subject
            # strain's alone; both grow in proportion to the database's residues.
            evalue = float(c[2]) * residues[ts] / total
            if evalue > max_evalue:
                continue
            score, bits = int(c[3]), float(c[4])
            qstart, qend, tstart, tend = (int(x) for x in c[5:9])
            nident, alnlen, mismatch, gapopen = count_columns(c[9], qseq, tseq, qstart, tstart)
            # BLAST scores a stop against a stop +1, MMseqs2 does not: where both sequences end
            # in '*' right after the alignment, blastp's alignment takes that column too.
            if (qseq.endswith(b"*") and tseq.endswith(b"*") and qend == len(qseq) - 1 and
                    tend == len(tseq) - 1):
                nident, alnlen, qend, tend, score = nident + 1, alnlen + 1, qend + 1, tend + 1, score + 1
            line = b"\t".join([
                qid, tid, b"%.3f" % (100.0 * nident / alnlen), b"%d" % alnlen, b"%d" % mismatch,
                b"%d" % gapopen, b"%d" % qstart, b"%d" % qend, b"%d" % tstart, b"%d" % tend,
                blast_evalue(evalue).encode(), blast_bits(bits).encode()]) + b"\n"
            # Best first: lowest e-value, then highest score; equal ones as blastp orders them,
            # the later protein of the subject file first.
            tables.setdefault((q, ts), []).append(((evalue, -score, -tk), line))
    os.makedirs(out_dir, exist_ok=True)
    first = 1
    for a, sa in enumerate(strains):
        for b, sb in enumerate(strains):
            if a == b:
                continue
            with open(os.path.join(os.fsencode(out_dir), table_name(sa, sb)), "wb") as out:
                for q in range(first, first + len(sa.proteins)):
                    for _, line in sorted(tables.get((q, b), [])):
                        out.write(line)
        first += len(sa.proteins)


def read_table(path):
    """[(query id, [lines])] in the order of the table."""
    groups = []
    with open(path, "rb") as f:
        for line in f:
            q = line.split(b"\t", 1)[0]
            if not groups or groups[-1][0] != q:
                groups.append((q, []))
            groups[-1][1].append(line)
    return groups


def near_thresholds(line, residues, identity, coverage, id_margin, cov_margin, min_gaps):
    """Whether a query's first line could fall on the other side of a threshold with blastp's
    alignment: it is within the margins of one threshold and not far below the other, or it
    passes with an alignment of many gap columns (blastp's X-drop extension stops at long
    indels that a full Smith-Waterman alignment bridges)."""
    c = line.split(b"\t")
    ident, alnlen = float(c[2]), int(c[3])
    cov = 100.0 * alnlen / max(residues, 1)
    gaps = 2 * alnlen - (int(c[7]) - int(c[6]) + 1) - (int(c[9]) - int(c[8]) + 1)
    if ident < identity - id_margin or cov < coverage - cov_margin:
        return False
    return ident < identity + id_margin or cov < coverage + cov_margin or gaps >= min_gaps


def recheck(in_dir, out_dir, work, identity, coverage, id_margin, cov_margin, min_gaps, jobs,
            makeblastdb, blastp):
    strains = read_strains(in_dir)
    out_dir = os.fsencode(out_dir)
    work = os.fsencode(work)
    os.makedirs(work, exist_ok=True)
    length = {pid: len(seq) for s in strains for pid, _, seq in s.proteins}
    wanted = [set() for _ in strains]  # per subject strain: query ids to search again
    searches = 0
    for a, sa in enumerate(strains):
        for b, sb in enumerate(strains):
            if a == b:
                continue
            searches += len(sa.proteins)
            for q, lines in read_table(os.path.join(out_dir, table_name(sa, sb))):
                if near_thresholds(lines[0], length.get(q, 0), identity, coverage, id_margin,
                                   cov_margin, min_gaps):
                    wanted[b].add(q)

    def search(b):
        """blastp of every query wanted against strain b: {query id: [lines]}."""
        if not wanted[b]:
            return {}
        base = os.path.join(work, b"%d" % b)
        # The strain file under a plain name: BLAST+ splits paths at blanks.
        if os.path.lexists(base + b".fasta"):
            os.remove(base + b".fasta")
        os.symlink(os.path.abspath(strains[b].path), base + b".fasta")
        with open(base + b".query", "wb") as f:
            for s in strains:
                for pid, header, seq in s.proteins:
                    if pid in wanted[b]:
                        f.write(header + b"\n" + seq + b"\n")
        for argv in ([makeblastdb, "-in", base + b".fasta", "-dbtype", "prot", "-out", base],
                     [blastp, "-db", base, "-query", base + b".query", "-out", base + b".out",
                      "-outfmt", "6", "-evalue", "1e-3"]):
            subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
        return dict(read_table(base + b".out"))

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        found = list(pool.map(search, range(len(strains))))
    for a, sa in enumerate(strains):
        ids = {pid for pid, _, _ in sa.proteins}
        for b, sb in enumerate(strains):
            if a == b or not (wanted[b] & ids):
                continue
            path = os.path.join(out_dir, table_name(sa, sb))
            groups = read_table(path)
            with open(path, "wb") as f:
                for q, lines in groups:
                    f.writelines(found[b].get(q, []) if q in wanted[b] else lines)
    again = sum(len(w) for w in wanted)
    print("re-checked with blastp: %d of %d query-strain searches (%.2f %%)" %
          (again, searches, 100.0 * again / max(searches, 1)))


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
    print("  best hits kept: blastp %d, this %d; same %d, other subject %d, blastp only %d, "
          "this only %d" % (len(a), len(b), same, other, len(a.keys() - b.keys()),
                            len(b.keys() - a.keys())))
    print("  best-hit agreement: %.3f %% (same / kept by either)" % (100.0 * same / max(union, 1)))
    name = "PG_%s_%s.txt" % (identity, coverage)
    ha, ra = table_rows(os.path.join(blast_run, name))
    hb, rb = table_rows(os.path.join(other_run, name))
    if ha != hb:
        print("  the regrouped tables have different strain columns")
    na, nb = sum(ra.values()), sum(rb.values())
    common = sum(min(n, rb.get(k, 0)) for k, n in ra.items())
    print("  regrouped rows: blastp %d, this %d, identical %d" % (na, nb, common))
    print("  regrouped-row agreement: %.3f %% (identical / rows of the larger table)" %
          (100.0 * common / max(na, nb, 1)))


def main(argv):
    cmd, args = (argv[1], argv[2:]) if len(argv) > 1 else ("", [])
    if cmd == "prepare" and len(args) in (2, 3):
        prepare(args[0], args[1], float(args[2]) if len(args) > 2 else 1e-3)
    elif cmd == "columns" and not args:
        print(HIT_COLUMNS)
    elif cmd == "split" and len(args) in (3, 4):
        split(args[0], args[1], args[2], float(args[3]) if len(args) > 3 else 1e-3)
    elif cmd == "recheck" and len(args) == 11:
        recheck(args[0], args[1], args[2], float(args[3]), float(args[4]), float(args[5]),
                float(args[6]), int(args[7]), int(args[8]), args[9], args[10])
    elif cmd == "compare" and len(args) == 4:
        compare(*args)
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
