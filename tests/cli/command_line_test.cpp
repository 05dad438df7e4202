// The program as a user meets it: each case runs the binary in a scratch run folder and checks
// standard output, standard error, the exit status and what was created.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.h"
#include "support/scratch.h"

namespace panrbh {
namespace {

using testing::exists;
using testing::list;
using testing::read_file;
using testing::run_panrbh;
using testing::ScratchDir;

// The line feed that ends the banner on standard output is not part of kBanner, so it is added
// here.
const std::string kBannerLine = std::string(kBanner) + "\n";

// The whole standard output of a run over an empty input folder, for comparison by equality: one
// extra or missing line fails the tests that use it. The empty strain list is printed as [].
std::string empty_run_output() {
  return kBannerLine + kMsgDatabases + "\n" + kMsgStrains + " []\n" + kMsgSearch + "\n" + kMsgDone +
         "\n";
}

// The size counts bytes, not characters. The two searches, from the front and from the back, agree
// unless there is a second line feed.
TEST(Banner, IsTwoLinesOf159BytesThenLf) {
  EXPECT_EQ(std::string(kBanner).size(), 159u);
  EXPECT_EQ(std::string(kBanner).find('\n'), std::string(kBanner).rfind('\n'));
}

// Each row is one command line that must be refused. Status 2 covers wrong arguments and missing
// tools of --core-tree; status 1 covers a missing MMseqs2, an input folder that cannot be listed
// and --slurm-task outside a Slurm job array. A new check on the arguments belongs here as a row,
// with the status it ends with.
TEST(CommandLine, RefusesWithoutCreatingAnything) {
  // Standard output is compared whole with out, while err_holds need only occur somewhere in
  // standard error, so a row can name just the telling part of a message. The name is printed when
  // a check fails.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err_holds;
  };
  // Only the two rows with too few arguments expect text on standard output. Some rows lean on
  // what the loop below puts in the folder: ./afile exists but is not executable, which gives
  // "Permission denied" rather than "No such file or directory". In the row for the tree program,
  // /bin/sh passes as the aligner so that the lookup gets as far as FastTree.
  const std::vector<Case> cases = {
      {"no argument", {}, 2, "lack of files\n", "usage: panrbh"},
      {"four arguments", {"in", "mk", "bp", "50"}, 2, "lack of files\n", "usage: panrbh"},
      {"identity with a percent sign",
       {"in", "mk", "bp", "50%", "70"},
       2,
       "",
       "identity threshold (argument 4) must be a number from 0 to 100, not \"50%\""},
      {"identity not a number", {"in", "mk", "bp", "abc", "70"}, 2, "", "not \"abc\""},
      {"identity above 100", {"in", "mk", "bp", "100.5", "70"}, 2, "", "not \"100.5\""},
      {"coverage below 0",
       {"in", "mk", "bp", "50", "-1"},
       2,
       "",
       "coverage threshold (argument 5) must be a number from 0 to 100, not \"-1\""},
      {"coverage not finite", {"in", "mk", "bp", "50", "nan"}, 2, "", "not \"nan\""},
      {"coverage empty", {"in", "mk", "bp", "50", ""}, 2, "", "not \"\""},
      {"jobs zero", {"--jobs", "0", "in", "mk", "bp", "50", "70"}, 2, "", "--jobs must be"},
      {"jobs not a number", {"--jobs=x", "in", "mk", "bp", "50", "70"}, 2, "", "--jobs must be"},
      {"progress zero", {"--progress=0", "in", "mk", "bp", "50", "70"}, 2, "", "not \"0\""},
      {"progress empty", {"--progress=", "in", "mk", "bp", "50", "70"}, 2, "", "--progress=N"},
      {"unknown option",
       {"--frobnicate", "in", "mk", "bp", "50", "70"},
       2,
       "",
       "unknown option \"--frobnicate\""},
      {"search engine unknown",
       {"--search", "diamond", "in", "mk", "bp", "50", "70"},
       2,
       "",
       "--search takes blastp or mmseqs2, not \"diamond\""},
      {"search engine missing",
       {"in", "mk", "bp", "50", "70", "--search"},
       2,
       "",
       "--search needs"},
      {"mmseqs path empty", {"--mmseqs=", "in", "mk", "bp", "50", "70"}, 2, "", "--mmseqs needs"},
      // MMseqs2 is looked for before anything is made, as a missing makeblastdb or blastp ends a
      // run with exit status 1.
      {"mmseqs missing",
       {"--search", "mmseqs2", "--mmseqs", "/nonexistent/mmseqs", "in", "mk", "bp", "50", "70"},
       1,
       "",
       "panrbh: --search mmseqs2: cannot find MMseqs2 as \"/nonexistent/mmseqs\" (No such file "
       "or directory); install it (Debian package mmseqs2) or give its path with --mmseqs PATH. "
       "Nothing was searched.\n"},
      {"mmseqs not on PATH",
       {"--search=mmseqs2", "--mmseqs=panrbh-no-such-mmseqs", "in", "mk", "bp", "50", "70"},
       1,
       "",
       "cannot find MMseqs2 as \"panrbh-no-such-mmseqs\" (No such file or directory)"},
      {"mmseqs not executable",
       {"--search=mmseqs2", "--mmseqs=./afile", "in", "mk", "bp", "50", "70"},
       1,
       "",
       "cannot find MMseqs2 as \"./afile\" (Permission denied)"},
      {"executor unknown",
       {"--executor=pbs", "in", "mk", "bp", "50", "70"},
       2,
       "",
       "--executor takes local or slurm, not \"pbs\""},
      {"sbatch argument for a local run",
       {"--sbatch-arg=--time=1:00:00", "in", "mk", "bp", "50", "70"},
       2,
       "",
       "--sbatch-arg needs --executor slurm"},
      {"task option among others",
       {"in", "--slurm-task", "x", "mk", "bp", "50", "70"},
       2,
       "",
       "--slurm-task must come first and alone"},
      {"task mode outside a Slurm task",
       {"--slurm-task", "in"},
       1,
       "",
       "--slurm-task runs only as a task of a Slurm job array"},
      {"aligner unknown",
       {"--core-tree", "--aligner=muscle", "in", "mk", "bp", "50", "70"},
       2,
       "",
       "--aligner takes kalign or mafft, not \"muscle\""},
      {"--kalign without a path",
       {"in", "mk", "bp", "50", "70", "--kalign"},
       2,
       "",
       "--kalign needs the path of the program"},
      {"--mafft without a path",
       {"in", "mk", "bp", "50", "70", "--mafft"},
       2,
       "",
       "--mafft needs the path of the program"},
      {"--fasttree empty",
       {"--fasttree=", "in", "mk", "bp", "50", "70"},
       2,
       "",
       "--fasttree needs the path of the program"},
      // The tools of --core-tree are looked up before anything is made, not hours later.
      {"aligner missing",
       {"--core-tree", "--kalign", "no-such-kalign", "in", "mk", "bp", "50", "70"},
       2,
       "",
       "panrbh: --core-tree needs no-such-kalign, which is not found on PATH (install the Debian "
       "package kalign, or give its path with --kalign PATH)"},
      {"the aligner chosen missing",
       {"--core-tree", "--aligner", "mafft", "--mafft", "no-such-mafft", "in", "mk", "bp", "50",
        "70"},
       2,
       "",
       "panrbh: --core-tree needs no-such-mafft, which is not found on PATH (install the Debian "
       "package mafft, or give its path with --mafft PATH)"},
      {"tree program missing",
       {"--core-tree", "--kalign=/bin/sh", "--fasttree=/no/fasttree", "in", "mk", "bp", "50", "70"},
       2,
       "",
       "panrbh: --core-tree needs /no/fasttree, which is no executable file"},
      {"input folder missing",
       {"no-such-folder", "mk", "bp", "50", "70"},
       1,
       "",
       "cannot list the input folder no-such-folder: No such file or directory"},
      {"input folder is a file",
       {"afile", "mk", "bp", "50", "70"},
       1,
       "",
       "cannot list the input folder afile: Not a directory"},
  };
  for (const Case& c : cases) {
    // A new folder for each row, so that something created by one refused command line is not
    // blamed on the next.
    ScratchDir run;
    testing::make_dir(run / "in");
    testing::write_file(run / "afile", "x");
    auto r = run_panrbh(c.args, run.path());
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << c.name << ": " << r.err;
    // The listing must be exactly the two entries made above. It includes names that begin with a
    // dot, so a state folder .panrbh left behind would fail the row as well as a table or a db
    // folder would.
    EXPECT_EQ(list(run.path()), (std::vector<std::string>{"afile", "in"})) << c.name;
  }
}

// All these command lines must come to the same result: status 0, the same standard output, a
// table with no strains and the four folders. With no strain there is nothing to build or search,
// so mk and bp need not be real programs. The thresholds 7e1 and +0 show that an exponent and a
// leading plus sign are accepted. The command true stands in for MMseqs2: it is found on PATH, and
// that is enough here.
TEST(CommandLine, EmptyInputFolderGivesABareTableAndACleanRun) {
  // Five arguments, and a sixth that changes nothing; options may stand anywhere.
  const std::vector<std::vector<std::string>> calls = {
      {"in", "mk", "bp", "50", "70"},
      {"in", "mk", "bp", "50", "70", "ignored"},
      {"in", "--jobs", "2", "mk", "bp", "50", "70"},
      {"in", "mk", "bp", "7e1", "+0"},
      {"in", "mk", "bp", "50", "70", "--quiet"},
      // The search engine changes nothing on standard output.
      {"in", "--search", "mmseqs2", "--mmseqs", "true", "mk", "bp", "50", "70"},
      {"in", "--search=blastp", "mk", "bp", "50", "70"},
      // Nothing to build or search: no cluster is asked.
      {"in", "mk", "bp", "50", "70", "--executor", "slurm", "--sbatch-arg=--bogus"},
  };
  for (const auto& args : calls) {
    ScratchDir run;
    testing::make_dir(run / "in");
    auto r = run_panrbh(args, run.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, empty_run_output());
    // An argument after the fifth is no option: it is named, and the run goes on without it.
    const std::string ignored =
        args.back() == "ignored"
            ? "panrbh: ignoring the arguments after the fifth: ignored (options go before the "
              "five arguments)\n"
            : "";
    // This looks at the last argument only, so a call that tests --quiet must have it at the end
    // of its list.
    if (args.back() == "--quiet") {
      EXPECT_EQ(r.err, "");
    } else {
      // rfind from position 0 asks whether the text starts so. The warning, if there is one, must
      // come first with the summary right after it; without one, the summary opens standard error.
      EXPECT_EQ(r.err.rfind(ignored + "panrbh summary\n", 0), 0u) << r.err;
      EXPECT_NE(r.err.find("  run: complete, exit status 0\n"), std::string::npos) << r.err;
    }
    // The header line alone: its first cell, a tab, and no strain columns or rows after it.
    EXPECT_EQ(read_file(run / "PG.tab.txt"), "UID\t\n");
    for (const char* folder : {"db", "blastout", "filter1", "filter2"}) {
      EXPECT_TRUE(exists(run / folder)) << folder;
    }
  }
}

// The second run is started without --resume over what the first one left, so both the table and
// the folders are already there.
TEST(CommandLine, ASecondRunTruncatesTheTableAndFindsItsFolders) {
  ScratchDir run;
  testing::make_dir(run / "in");
  // An ASSERT, because the rest means nothing unless the first run has made the folders.
  ASSERT_EQ(run_panrbh({"in", "mk", "bp", "50", "70"}, run.path()).status, 0);
  // The stale text is 14 bytes long and the new table 5, so a table written over it without
  // truncation would keep the last 9 bytes and fail the comparison below.
  testing::write_file(run / "PG.tab.txt", "stale content\n");
  auto r = run_panrbh({"in", "mk", "bp", "50", "70"}, run.path());
  EXPECT_EQ(r.status, 0);
  // Equality also shows that folders already there are no error, since a line about mkdir would
  // make the output differ.
  EXPECT_EQ(r.out, empty_run_output());
  EXPECT_EQ(read_file(run / "PG.tab.txt"), "UID\t\n");
}

TEST(CommandLine, TableThatCannotBeCreatedStopsBeforeAnyFolder) {
  ScratchDir run;
  testing::make_dir(run / "in");
  // Opening a folder for writing fails for every user, root included, which a file without write
  // permission would not ensure.
  testing::make_dir(run / "PG.tab.txt");  // a folder where the table should go
  auto r = run_panrbh({"in", "mk", "bp", "50", "70"}, run.path());
  EXPECT_EQ(r.status, 1);
  // The output ends at the error: the message about the databases, which follows the banner in an
  // ordinary run, must not appear.
  EXPECT_EQ(r.out, kBannerLine + "createPGfileErr: create ./PG.tab.txt: Is a directory\n");
  // Only the run's own state folder (its lock) was made.
  EXPECT_EQ(list(run.path()), (std::vector<std::string>{".panrbh", "PG.tab.txt", "in"}));
}

// Unlike a table that cannot be created, a run folder that cannot be made does not stop the run.
// It is reported on standard output, the run still gets to its closing message, and the failure
// shows in the exit status.
TEST(CommandLine, RunFolderThatCannotBeMadeIsReportedAndTheRunGoesOn) {
  ScratchDir run;
  testing::make_dir(run / "in");
  testing::write_file(run / "filter1", "a file in the way");
  auto r = run_panrbh({"in", "mk", "bp", "50", "70"}, run.path());
  EXPECT_EQ(r.status, 1);
  // A file that holds the folder's name is reported as "Not a directory", not as "File exists".
  EXPECT_NE(r.out.find("Error: mkdir filter1: Not a directory\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("main over\n"), std::string::npos);
}

// Both options work alone, without the five arguments, and answer on standard output with status
// 0. The help is checked by fragments, so its wording can change around them; an option renamed in
// the help must be renamed here too.
TEST(CommandLine, HelpAndVersionExitCleanly) {
  ScratchDir run;
  auto help = run_panrbh({"--help"}, run.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Exit status"), std::string::npos);
  EXPECT_NE(help.out.find("--jobs N"), std::string::npos);
  EXPECT_NE(help.out.find("--search blastp|mmseqs2"), std::string::npos);
  EXPECT_NE(help.out.find("--mmseqs PATH"), std::string::npos);
  auto version = run_panrbh({"--version"}, run.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("panrbh ", 0), 0u);
  // Both calls ran in this folder, so neither may leave anything in it, not even the state folder.
  EXPECT_TRUE(list(run.path()).empty());
}

}  // namespace
}  // namespace panrbh
