// The search with the real NCBI BLAST+ tools (makeblastdb and blastp on PATH) on tiny3, three
// cuts of real Buchnera proteomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/scratch.h"

namespace panrbh::testing {
namespace {

// The subject of the first line of query's hits in a hit table: its best hit.
std::string top_hit(const std::string& table, const std::string& query) {
  std::istringstream in(table);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(query + "\t", 0) != 0) continue;
    size_t from = query.size() + 1;
    return line.substr(from, line.find('\t', from) - from);
  }
  return "(no hit)";
}

struct TopHit {
  std::string table;
  std::string query;
  std::string subject;
};

TEST(RealBlast, Tiny3BuildsThreeDatabasesAndSixHitTables) {
  ScratchDir dir;
  make_dir(dir / "run");
  RunResult r = run_panrbh(
      {std::string(PANRBH_FIXTURES) + "/tiny3/fasta", "makeblastdb", "blastp", "50", "70"},
      dir / "run");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string progress =
      "开始生成blast数据库\n开始组合以下菌： [BuchBp BuchCc BuchSg]\n开始比对blastp(耗时较久)\n";
  EXPECT_NE(r.out.find(progress), std::string::npos) << r.out;

  // A database is a set of files under its prefix; the hit tables below prove blastp opened it.
  for (const char* strain : {"BuchBp", "BuchCc", "BuchSg"}) {
    EXPECT_TRUE(exists(dir / "run/db/" + strain + ".pin")) << strain;
  }
  EXPECT_EQ(list(dir / "run/blastout"),
            (std::vector<std::string>{"BuchBp.vs.BuchCc.out", "BuchBp.vs.BuchSg.out",
                                      "BuchCc.vs.BuchBp.out", "BuchCc.vs.BuchSg.out",
                                      "BuchSg.vs.BuchBp.out", "BuchSg.vs.BuchCc.out"}));

  // Best hits found with BLAST+ 2.12.0; the orthologs here are clear (60 to 93 % identity).
  const std::vector<TopHit> expected = {
      {"BuchBp.vs.BuchCc.out", "gi|27904514|ref|NP_777640.1|",  // GidA
       "gi|116514951|ref|YP_802580.1|"},
      {"BuchSg.vs.BuchCc.out", "gi|21672295|ref|NP_660362.1|",  // GidA
       "gi|116514951|ref|YP_802580.1|"},
      {"BuchBp.vs.BuchSg.out", "gi|27904546|ref|NP_777672.1|",  // RNA polymerase beta'
       "gi|21672327|ref|NP_660394.1|"},
      {"BuchCc.vs.BuchBp.out", "gi|116514960|ref|YP_802589.1|",  // GroEL
       "gi|27904533|ref|NP_777659.1|"},
      {"BuchCc.vs.BuchSg.out", "gi|116514952|ref|YP_802581.1|",  // DNA gyrase subunit B
       "gi|21672304|ref|NP_660371.1|"},
      {"BuchSg.vs.BuchBp.out", "gi|21672316|ref|NP_660383.1|",  // DnaC
       "gi|27904536|ref|NP_777662.1|"},
  };
  for (const TopHit& hit : expected) {
    std::string table = read_file(dir / "run/blastout/" + hit.table);
    EXPECT_EQ(top_hit(table, hit.query), hit.subject) << hit.table << " " << hit.query;
  }
  // Tabular output: twelve columns on every line.
  std::istringstream lines(read_file(dir / "run/blastout/BuchBp.vs.BuchSg.out"));
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 11) << line;
  }
}

}  // namespace
}  // namespace panrbh::testing
