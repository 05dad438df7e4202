// The stand-ins for makeblastdb.exe and blastp.exe, started as the run starts the real ones:
// through the Windows tool runner, with the run folder's relative paths in Windows form
// (db\A, blastout\A.vs.B.out) and strain names with blanks and non-ASCII letters.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "win_support.h"

namespace panrbh::platform {
namespace {

using namespace wintest;

// One scratch folder with an input folder, a run folder and hits. scratch must stay the first
// member: members are initialised in the order declared, and run_folder is built from its path.
struct Rig {
  Scratch scratch;
  fs::path run_folder = scratch.path() / L"run";
  std::string in;  // the input folder, absolute, in UTF-8
  std::string makeblastdb = utf8_path(own_folder() / L"makeblastdb.exe");
  std::string blastp = utf8_path(own_folder() / L"blastp.exe");

  Rig() {
    // The blank, the é, the & and the % all have to reach the tool unchanged although the runner
    // goes through cmd.exe.
    fs::path in_path = scratch.path() / from_utf8("in \xC3\xA9 & 100%");
    fs::create_directories(in_path);
    in = utf8_path(in_path);
    fs::create_directories(run_folder / L"db");
    fs::create_directories(run_folder / L"blastout");
    fs::create_directories(scratch.path() / L"hits");
  }
  // Binary mode keeps each \n a single byte, which the comparison with the .pin copy relies on.
  void strain(const std::string& name, const std::string& fasta) const {
    std::ofstream(from_utf8(in + "\\" + name + ".fasta"), std::ios::binary) << fasta;
  }
};

TEST(FakeBlast, MakeblastdbTakesExactlyTheRunsCall) {
  Rig rig;
  rig.strain("A \xC3\xA9", ">a1\nMK\n");
  rig.strain("F", ">fail_makeblastdb\nMK\n");
  ScopedCurrentDir cwd(rig.run_folder);
  ScopedVariable log(L"PANRBH_TOOL_LOG", (rig.scratch.path() / L"tools.log").native());
  SystemRunner runner;
  const std::string seq = rig.in + "\\A \xC3\xA9.fasta";

  ProcessOutcome ok =
      runner.run({rig.makeblastdb, "-in", seq, "-dbtype", "prot", "-out", "db\\A \xC3\xA9"});
  EXPECT_TRUE(ok.ok()) << ok.error_text();
  EXPECT_EQ(read_file(rig.run_folder / from_utf8("db\\A \xC3\xA9.pin")), ">a1\nMK\n");
  // Read before the cases below run, since every further call appends a line of its own. The
  // tool's path is not logged, only its short name and arguments.
  EXPECT_EQ(read_file(rig.scratch.path() / L"tools.log"),
            "makeblastdb\t-in\t" + seq + "\t-dbtype\tprot\t-out\tdb\\A \xC3\xA9\n");

  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // The first three break the call's form and give 3: swapped options, another database type, and
  // eight entries with the program where seven are expected. The last two have the right form and
  // fail on the input itself.
  const std::vector<Case> cases = {
      {{"-dbtype", "prot", "-in", seq, "-out", "db\\A"}, 3},
      {{"-in", seq, "-dbtype", "nucl", "-out", "db\\A"}, 3},
      {{"-in", seq, "-dbtype", "prot", "-out", "db\\A", "-parse_seqids"}, 3},
      {{"-in", rig.in + "\\F.fasta", "-dbtype", "prot", "-out", "db\\F"}, 1},
      {{"-in", rig.in + "\\missing.fasta", "-dbtype", "prot", "-out", "db\\M"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {rig.makeblastdb};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(runner.run(argv).code, c.status) << c.args[0] << " " << c.args[1];
  }
}

TEST(FakeBlast, BlastpServesThePrecomputedHitTable) {
  Rig rig;
  rig.strain("A", ">a1\nMK\n");
  rig.strain("B \xC3\xA9", ">b1\nMK\n");
  const std::string table = "a1\tb1\t100.000\t2\t0\t0\t1\t2\t1\t2\t1e-5\t10.0\n";
  std::ofstream(rig.scratch.path() / from_utf8("hits\\A.vs.B \xC3\xA9.out"), std::ios::binary)
      << table;
  ScopedCurrentDir cwd(rig.run_folder);
  ScopedVariable hits(L"PANRBH_FAKE_HITS", (rig.scratch.path() / L"hits").native());
  SystemRunner runner;
  auto search = [&](const std::string& db, const std::string& evalue) {
    return runner.run({rig.blastp, "-db", db, "-query", rig.in + "\\A.fasta", "-out",
                       "blastout\\A.vs.B \xC3\xA9.out", "-outfmt", "6", "-evalue", evalue});
  };

  // The argument list is checked before the database, so 2 shows that the call itself was accepted
  // and only db\B é.pin is missing.
  EXPECT_EQ(search("db\\B \xC3\xA9", "1e-3").code, 2) << "no database yet";
  ASSERT_TRUE(runner
                  .run({rig.makeblastdb, "-in", rig.in + "\\B \xC3\xA9.fasta", "-dbtype", "prot",
                        "-out", "db\\B \xC3\xA9"})
                  .ok());
  // The database exists by now, so only the argument check can refuse this call.
  EXPECT_EQ(search("db\\B \xC3\xA9", "1e-5").code, 3) << "another e-value";
  ProcessOutcome ok = search("db\\B \xC3\xA9", "1e-3");
  EXPECT_TRUE(ok.ok()) << ok.error_text();
  // The table was found through the file name of -out alone: blastout\A.vs.B é.out is served from
  // hits\A.vs.B é.out.
  EXPECT_EQ(read_file(rig.run_folder / from_utf8("blastout\\A.vs.B \xC3\xA9.out")), table);
}

}  // namespace
}  // namespace panrbh::platform
