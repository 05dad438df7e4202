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

// Logs its arguments, keeps the FASTA it was given, and leaves files where each step's output
// goes; convertalis hands over @/hits.tsv.
const char* kMmseqs =
    "echo \"$*\" >> @/mmseqs.log\n"
    "case \"$1\" in\n"
    "  createdb) cp \"$2\" @/seen.fasta; : > \"$3\"; : > \"$3.dbtype\" ;;\n"
    "  search) : > \"$4.0\"; : > \"$4.dbtype\" ;;\n"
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

// a_p1 and b|p1| find each other (both ways); a hit within strain A and one over the cut-off
// (4e-3 x 15 / 30) are dropped; a_p2 finds b|p2 at 50 % identity, near the threshold.
const char* kHits =
    "3\t1\t2.000E-10\t25\t20\t1\t5\t1\t5\t5M\n"
    "1\t2\t1.000E-10\t25\t20\t1\t5\t1\t5\t5M\n"
    "2\t4\t2.000E-10\t25\t28\t1\t10\t1\t10\t10M\n"
    "1\t3\t2.000E-10\t25\t20\t1\t5\t1\t5\t5M\n"
    "2\t3\t4.000E-03\t25\t20\t1\t5\t1\t5\t5M\n";
const char* kP1AtoB = "a_p1\tb|p1|\t100.000\t5\t0\t0\t1\t5\t1\t5\t1.00e-10\t20.0\n";
const char* kP1BtoA = "b|p1|\ta_p1\t100.000\t5\t0\t0\t1\t5\t1\t5\t1.00e-10\t20.0\n";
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
                  {"  searches: MMseqs2 steps 3 needed, 3 run, 0 reused, 0 failed\n"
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
                   "  searches: MMseqs2 steps 3 needed, 1 run, 0 reused, 1 failed\n"}},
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
            {}}),
    [](const auto& info) { return info.param.name; });

TEST(MmseqsStage, GivesMmseqs2NumberedProteinsAndTheMeasuredSettings) {
  ScratchDir dir;
  make_dir(dir / "in");
  make_dir(dir / "run");
  write_file(dir / "in/A.fasta", kStrainA);
  write_file(dir / "in/B.fasta", std::string(kStrainB) + ">b_empty\n");
  write_file(dir / "hits.tsv", "");
  write_script(dir / "mmseqs", "#!/bin/sh\n" + at_dir(kMmseqs, dir.path()));
  write_script(dir / "blastp", std::string("#!/bin/sh\n") + kNoBlastp);
  RunResult r = run_panrbh({"--search=mmseqs2", "--mmseqs=" + dir / "mmseqs", "--jobs=2",
                            dir / "in", kMkdbStub, dir / "blastp", "50", "70"},
                           dir / "run");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Our own IDs never reach MMseqs2; a protein without a sequence keeps its number.
  EXPECT_EQ(read_file(dir / "seen.fasta"),
            ">1\nMKVLA\n>2\nMKVLAAGIVW\n>3\nMKVLA\n>4\nMKVLAPPPPP\n");
  // The e-value lets through what can reach 1e-3 in the smaller strain: 1e-3 x 30 / 15.
  const std::vector<std::string> steps = {
      "createdb .panrbh/mmseqs/all.fasta .panrbh/partial/mmseqs.proteins/all --dbtype 1 -v 1",
      "search .panrbh/mmseqs/proteins/all .panrbh/mmseqs/proteins/all "
      ".panrbh/partial/mmseqs.result/result .panrbh/mmseqs/tmp -s 4 -a --comp-bias-corr 0 -e "
      "0.002 --max-seqs 1000 --remove-tmp-files 1 -v 1 --threads 2",
      "convertalis .panrbh/mmseqs/proteins/all .panrbh/mmseqs/proteins/all "
      ".panrbh/mmseqs/result/result .panrbh/partial/mmseqs.hits.tsv --format-output "
      "query,target,evalue,raw,bits,qstart,qend,tstart,tend,cigar -v 1 --threads 2"};
  std::string expected;
  for (const std::string& s : steps) expected += s + "\n";
  EXPECT_EQ(read_file(dir / "mmseqs.log"), expected);
  EXPECT_EQ(read_file(dir / "run/blastout/A.vs.B.out"), "");
  EXPECT_EQ(read_file(dir / "run/blastout/B.vs.A.out"), "");
}

}  // namespace
}  // namespace panrbh::testing
