// --search mmseqs2 in whole runs of the binary with a stand-in MMseqs2 that hands over prepared
// hits (or fails), and stand-in BLAST+ tools: what MMseqs2 is given, the hit tables made from its
// hits, the re-check's lines in place, and each way the stage can fail.
#include <gtest/gtest.h>

#include <ostream>

#include "support/scratch.h"

namespace panrbh::testing {
namespace {

const std::string kMkdbStub = std::string(PANRBH_FAKE_TOOLS) + "/makeblastdb_stub";

// Strain A: a_p1, a_p2; strain B: b|p1| (with a description) and b|p2 (with a tab): proteins
// 1 to 4 for MMseqs2, 15 residues in each strain.
const char* kStrainA = ">a_p1 first protein\nMKVLA\n>a_p2\nMKVLAAGIVW\n";
const char* kStrainB = ">b|p1| described\nMKVLA\n>b|p2\tafter a tab\nMKVLAPPPPP\n";

// Logs its arguments, keeps the FASTA and the lists it was given, and leaves files where each
// step's output goes; convertalis hands over @/hits.tsv.
const char* kMmseqs =
    "echo \"$*\" >> @/mmseqs.log\n"
    "case \"$1\" in\n"
    "  createdb) cp \"$2\" @/seen.fasta; : > \"$3\"; : > \"$3.dbtype\" ;;\n"
    "  createsubdb) cp \"$2\" @/; : > \"$4\"; : > \"$4.dbtype\" ;;\n"
    "  tsv2db) cp \"$2\" @/; : > \"$3\"; : > \"$3.dbtype\" ;;\n"
    "  prefilter) : > \"$4\"; : > \"$4.dbtype\" ;;\n"
    "  mergedbs) : > \"$3\"; : > \"$3.dbtype\" ;;\n"
    "  align) : > \"$5\"; : > \"$5.dbtype\" ;;\n"
    "  convertalis) cp @/hits.tsv \"$5\" ;;\n"
    "esac\n";
// Any call of blastp fails the run visibly.
const char* kNoBlastp = "exit 9\n";
// The re-check of one query: blastp's line names the query it was given.
const char* kRecheckBlastp =
    "while [ $# -gt 0 ]; do case \"$1\" in -query) q=$2 ;; -out) o=$2 ;; esac; shift; done\n"
    "[ \"$(grep -c '>' \"$q\")\" = 1 ] || exit 5\n"
    "printf '%s\\tb|p2\\t51.000\\t10\\t4\\t0\\t1\\t10\\t1\\t10\\t1e-05\\t30.0\\n' "
    "\"$(head -n 1 \"$q\" | cut -c2-)\" > \"$o\"\n";

// a_p1 and b|p1| carry one sequence: MMseqs2 searched proteins 1, 2 and 4 as queries, and 3 (the
// second protein of that sequence), 2 and 4 as subjects. It finds each query on itself: the
// first two, and the third.
const std::string kSelfHitsButTheFourth =
    "1\t1\t1.000E-12\t25\t20\t1\t5\t1\t5\t5M\n"
    "2\t2\t1.000E-12\t50\t28\t1\t10\t1\t10\t10M\n";
const std::string kSelfHits =
    kSelfHitsButTheFourth + "4\t4\t1.000E-12\t50\t28\t1\t10\t1\t10\t10M\n";
// a_p1 finds its copy b|p1|, which gives the hits of both on each other; its hit on a_p2, within
// strain A, is dropped as a_p1's but kept as b|p1|'s, whose sequence it is too (1e-10 x 15 / 30);
// one over the cut-off (4e-3 x 15 / 30) is dropped; a_p2 finds b|p2 at 50 % identity, near the
// threshold.
const std::string kOtherHits =
    "1\t3\t2.000E-10\t25\t20\t1\t5\t1\t5\t5M\n"
    "1\t2\t1.000E-10\t25\t20\t1\t5\t1\t5\t5M\n"
    "2\t4\t2.000E-10\t25\t28\t1\t10\t1\t10\t10M\n"
    "2\t3\t4.000E-03\t25\t20\t1\t5\t1\t5\t5M\n";
const std::string kHits = kSelfHits + kOtherHits;
const char* kP1AtoB = "a_p1\tb|p1|\t100.000\t5\t0\t0\t1\t5\t1\t5\t1.00e-10\t20.0\n";
const char* kP1BtoA =
    "b|p1|\ta_p2\t100.000\t5\t0\t0\t1\t5\t1\t5\t5.00e-11\t20.0\n"
    "b|p1|\ta_p1\t100.000\t5\t0\t0\t1\t5\t1\t5\t1.00e-10\t20.0\n";
const char* kP2Mmseqs = "a_p2\tb|p2\t50.000\t10\t5\t0\t1\t10\t1\t10\t1.00e-10\t28.0\n";
const char* kP2Blastp = "a_p2\tb|p2\t51.000\t10\t4\t0\t1\t10\t1\t10\t1e-05\t30.0\n";

struct StageCase {
  std::string name;
  std::string hits;
  std::string mmseqs;  // the stand-in's script
  std::string blastp;
  std::string identity;
  int status;
  std::string a_vs_b;  // blastout/A.vs.B.out, "-" for none
  std::string b_vs_a;
  std::vector<std::string> out_has;  // "@" is the scratch folder
  std::vector<std::string> err_has;
};
void PrintTo(const StageCase& c, std::ostream* os) {
  *os << c.name;
}

std::string at_dir(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir);
  return text;
}

class MmseqsStage : public ::testing::TestWithParam<StageCase> {};

TEST_P(MmseqsStage, MakesTheHitTablesFromItsHits) {
  const StageCase& c = GetParam();
  ScratchDir dir;
  make_dir(dir / "in");
  make_dir(dir / "run");
  make_dir(dir / "run/blastout");
  write_file(dir / "in/A.fasta", kStrainA);
  write_file(dir / "in/B.fasta", kStrainB);
  write_file(dir / "hits.tsv", c.hits);
  write_script(dir / "mmseqs", "#!/bin/sh\n" + at_dir(c.mmseqs, dir.path()));
  write_script(dir / "blastp", "#!/bin/sh\n" + c.blastp);
  // What an earlier run left never stands in for this run's table.
  write_file(dir / "run/blastout/A.vs.B.out", "stale\n");
  RunResult r = run_panrbh({"--search", "mmseqs2", "--mmseqs", dir / "mmseqs", "--jobs", "2",
                            dir / "in", kMkdbStub, dir / "blastp", c.identity, "70"},
                           dir / "run");
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  const std::vector<std::pair<std::string, std::string>> tables = {{"A.vs.B.out", c.a_vs_b},
                                                                   {"B.vs.A.out", c.b_vs_a}};
  for (const auto& [name, expected] : tables) {
    const std::string path = dir / ("run/blastout/" + name);
    if (expected == "-") {
      EXPECT_FALSE(exists(path)) << name;
    } else {
      EXPECT_EQ(read_file(path), expected) << name;
    }
  }
  for (const std::string& s : c.out_has) {
    EXPECT_NE(r.out.find(at_dir(s, dir.path())), std::string::npos) << s << "\n" << r.out;
  }
  for (const std::string& s : c.err_has) {
    EXPECT_NE(r.err.find(at_dir(s, dir.path())), std::string::npos) << s << "\n" << r.err;
  }
  // Nothing is left half made.
  EXPECT_EQ(list(dir / "run/.panrbh/partial"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Search, MmseqsStage,
    ::testing::Values(
        // At identity 60 no hit is near the threshold: MMseqs2's lines are the tables.
        StageCase{"hits_become_tables",
                  kHits,
                  kMmseqs,
                  kNoBlastp,
                  "60",
                  0,
                  std::string(kP1AtoB) + kP2Mmseqs,
                  kP1BtoA,
                  {"main over"},
                  {"  searches: MMseqs2 steps 8 needed, 8 run, 0 reused, 0 failed\n"
                   "  distinct sequences: 3 of 4 proteins (75.00 %), each searched once\n"
                   "  blastp re-checks: 0 needed, 0 run, 0 reused, 0 failed; 0 of 4 queries "
                   "against a strain (0.00 %)\n"
                   "  hit tables: 2 needed, 2 written, 0 reused\n"}},
        // At 50, a_p2's hit is near it: blastp searches a_p2 again, and its line stands instead.
        StageCase{"borderline_query_takes_blastps_lines",
                  kHits,
                  kMmseqs,
                  kRecheckBlastp,
                  "50",
                  0,
                  std::string(kP1AtoB) + kP2Blastp,
                  kP1BtoA,
                  {"main over"},
                  {"  blastp re-checks: 1 needed, 1 run, 0 reused, 0 failed; 1 of 4 queries "
                   "against a strain (25.00 %)\n"}},
        StageCase{"re_check_names_another_query",
                  kHits,
                  kMmseqs,
                  "while [ $# -gt 0 ]; do [ \"$1\" = -out ] && printf 'zz\\tb|p2\\n' > \"$2\"; "
                  "shift; done\n",
                  "50",
                  1,
                  "-",
                  kP1BtoA,
                  {"Error: .panrbh/mmseqs/recheck/B.out: blastp's re-check lists a query it "
                   "was not given\n"},
                  {"  hit tables: 2 needed, 1 written, 0 reused, 1 not written\n"}},
        StageCase{"re_check_fails",
                  kHits,
                  kMmseqs,
                  "echo 'BLAST Database error: No alias or index file found' >&2; exit 2\n",
                  "50",
                  1,
                  "-",
                  kP1BtoA,
                  {"Error: exit status 2\n"},
                  {"panrbh: blastp re-check against B failed: exit status 2; its last messages "
                   "(.panrbh/logs/recheck.B.txt):\n",
                   "  BLAST Database error: No alias or index file found\n"}},
        StageCase{"a_step_fails",
                  kHits,
                  "echo 'Input x does not exist' >&2; exit 1\n",
                  kNoBlastp,
                  "50",
                  1,
                  "-",
                  "-",
                  {"Error: exit status 1\n", "main over"},
                  {"panrbh: MMseqs2 createdb failed: exit status 1; its last messages "
                   "(.panrbh/logs/mmseqs.proteins.txt):\n  Input x does not exist\n",
                   "  searches: MMseqs2 steps 8 needed, 1 run, 0 reused, 1 failed\n"}},
        // MMseqs2 ended well but lost b|p2's sequence: the search failed, and no table is made of
        // it.
        StageCase{"a_protein_lost_its_hits",
                  kSelfHitsButTheFourth + kOtherHits,
                  kMmseqs,
                  kNoBlastp,
                  "50",
                  1,
                  "-",
                  "-",
                  {"Error: .panrbh/mmseqs/hits.tsv: 1 of 3 distinct sequences lack the hit on "
                   "themselves that MMseqs2 gives every sequence it searched (the first: b|p2 of "
                   "B), so the search lost them\n"},
                  {"  searches: MMseqs2 steps 8 needed, 8 run, 0 reused, 1 failed\n"}},
        StageCase{
            "hits_of_other_proteins",
            "1\t3\t2.000E-10\t25\t20\t1\t5\t1\t5\t5M\n1\t9\t2.000E-10\t25\t20\t1\t5\t1\t5\t5M\n",
            kMmseqs,
            kNoBlastp,
            "50",
            1,
            "-",
            "-",
            {"Error: .panrbh/mmseqs/hits.tsv line 2: not a hit of MMseqs2 on these proteins "
             "(1 line)\n"},
            {}},
        // Protein 3 was no query, and protein 1 no subject: hits of another search.
        StageCase{"hits_of_proteins_not_searched",
                  kSelfHits + "2\t1\t2.000E-10\t25\t20\t1\t5\t1\t5\t5M\n" +
                      "3\t2\t2.000E-10\t25\t20\t1\t5\t1\t5\t5M\n",
                  kMmseqs,
                  kNoBlastp,
                  "50",
                  1,
                  "-",
                  "-",
                  {"Error: .panrbh/mmseqs/hits.tsv line 4: not a hit of MMseqs2 on these "
                   "proteins (2 lines)\n"},
                  {}}),
    [](const auto& info) { return info.param.name; });

TEST(MmseqsStage, GivesMmseqs2NumberedProteinsAndTheMeasuredSettings) {
  ScratchDir dir;
  make_dir(dir / "in");
  make_dir(dir / "run");
  write_file(dir / "in/A.fasta", kStrainA);
  write_file(dir / "in/B.fasta", std::string(kStrainB) + ">b_empty\n");
  // No hit at all but each protein's on itself; b_empty, not searched, has none.
  write_file(dir / "hits.tsv", kSelfHits);
  write_script(dir / "mmseqs", "#!/bin/sh\n" + at_dir(kMmseqs, dir.path()));
  write_script(dir / "blastp", std::string("#!/bin/sh\n") + kNoBlastp);
  RunResult r = run_panrbh({"--search=mmseqs2", "--mmseqs=" + dir / "mmseqs", "--jobs=2",
                            dir / "in", kMkdbStub, dir / "blastp", "50", "70"},
                           dir / "run");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Our own IDs never reach MMseqs2; a protein without a sequence keeps its number.
  EXPECT_EQ(read_file(dir / "seen.fasta"),
            ">1\nMKVLA\n>2\nMKVLAAGIVW\n>3\nMKVLA\n>4\nMKVLAPPPPP\n");
  // MMseqs2's keys are the places in that file: a_p1 (0) stands for its sequence as a query and
  // b|p1| (2) as a subject; every query is given its hit on itself.
  EXPECT_EQ(read_file(dir / "queries.txt"), "0\n1\n3\n");
  EXPECT_EQ(read_file(dir / "subjects.txt"), "2\n1\n3\n");
  EXPECT_EQ(read_file(dir / "selves.txt"), "0\t0\t65535\t0\n1\t1\t65535\t0\n3\t3\t65535\t0\n");
  // The e-value lets through what can reach 1e-3 in the smaller strain: 1e-3 x 30 / 15.
  const std::string work = ".panrbh/mmseqs/";
  const std::string partial = ".panrbh/partial/mmseqs.";
  const std::vector<std::string> steps = {
      "createdb " + work + "all.fasta " + partial + "proteins/all --dbtype 1 --shuffle 0 -v 1",
      "createsubdb " + work + "queries.txt " + work + "proteins/all " + partial +
          "queries/queries -v 1",
      "createsubdb " + work + "subjects.txt " + work + "proteins/all " + partial +
          "subjects/subjects -v 1",
      "prefilter " + work + "queries/queries " + work + "subjects/subjects " + partial +
          "prefilter/prefilter -s 4 --comp-bias-corr 0 --max-seqs 1000 -v 1 --threads 2",
      "tsv2db " + work + "selves.txt " + partial + "selves/selves --output-dbtype 7 -v 1",
      "mergedbs " + work + "queries/queries " + partial + "candidates/candidates " + work +
          "prefilter/prefilter " + work + "selves/selves -v 1",
      "align " + work + "proteins/all " + work + "proteins/all " + work + "candidates/candidates " +
          partial + "result/result -a --comp-bias-corr 0 -e 0.002 -v 1 --threads 2",
      "convertalis " + work + "proteins/all " + work + "proteins/all " + work + "result/result " +
          partial +
          "hits.tsv --format-output query,target,evalue,raw,bits,qstart,qend,tstart,tend,cigar "
          "-v 1 --threads 2"};
  std::string expected;
  for (const std::string& s : steps) expected += s + "\n";
  EXPECT_EQ(read_file(dir / "mmseqs.log"), expected);
  // The step inputs made for MMseqs2 are gone.
  for (const char* name : {"all.fasta", "queries.txt", "subjects.txt", "selves.txt"}) {
    EXPECT_FALSE(exists(dir / ("run/.panrbh/mmseqs/" + std::string(name)))) << name;
  }
  EXPECT_EQ(read_file(dir / "run/blastout/A.vs.B.out"), "");
  EXPECT_EQ(read_file(dir / "run/blastout/B.vs.A.out"), "");
}

}  // namespace
}  // namespace panrbh::testing
