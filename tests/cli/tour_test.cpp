// A tour of bad input and faults through whole runs of the binary. Every row starts from a run
// folder that holds a user's file and an earlier run's table, and checks the exit status, what
// stands on standard output and error, what exists afterwards, and that nothing already there
// was lost: the user's file and the input folder stay byte for byte as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "cli/tour_rig.h"
#include "core/messages.h"
#include "platform/fs.h"

namespace panrbh::testing {
namespace {

const std::string kBlastpStub = std::string(PANRBH_FAKE_TOOLS) + "/blastp_stub";
const std::string kEarlierTable = "UID\tOLD\t\n1CG0001\told_protein\t\n";
const std::string kHeader = "UID\tBuchBp\tBuchCc\tBuchSg\t\n";

struct Row {
  std::string name;
  std::function<void(TourRig&)> setup;  // fills the input folder, run folder and tools
  // "@" stands for the scratch folder; "MK" and "BP" for the tools the row's setup wrote.
  std::vector<std::string> args = {"@/in", "MK", "BP", "50", "70"};
  int status = 0;
  std::optional<std::string> out;      // all of standard output
  std::vector<std::string> out_once;   // lines that stand exactly once on standard output
  std::string out_last;                // the last line of standard output
  std::vector<std::string> err_holds;  // pieces of standard error
  std::optional<bool> done;            // "main over" printed or not
  std::vector<std::string> present;    // in the run folder afterwards
  std::vector<std::string> absent;
  std::vector<std::string> kept;       // besides notes.txt: unchanged since the setup
  int table_lines = -1;                // lines of PG.tab.txt, when checked
  bool input_changes = false;          // the row's own tool alters the input folder
  int size_limit_blocks = 0;           // run under 'ulimit -f'
  bool summary = true;                 // the run starts, so it ends with the closing summary
  std::vector<std::string> err_lacks;  // pieces that must not stand on standard error
  // Further checks of the run folder and of what the run printed.
  std::function<void(TourRig&, const RunResult&)> also;
};
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

// Tools for rows that reach the search: an empty database and an empty hit table per call.
void fake_tools(TourRig& rig) {
  rig.empty_makeblastdb();
  rig.tool("bp", "exec " + kBlastpStub + " \"$@\"\n");
}
void tiny3_with_fake_tools(TourRig& rig) {
  rig.copy_tiny3();
  fake_tools(rig);
}
// A blastp that runs the stand-in but does 'action' for the search of BuchCc against BuchSg.
std::function<void(TourRig&)> one_search(const std::string& action) {
  return [action](TourRig& rig) {
    rig.copy_tiny3();
    rig.empty_makeblastdb();
    rig.tool("bp", "case \"$*\" in *BuchCc.vs.BuchSg.out*) " + action + ";; esac\nexec " +
                       kBlastpStub + " \"$@\"\n");
  };
}
std::function<void(TourRig&)> input_files(std::vector<std::pair<std::string, std::string>> files) {
  return [files](TourRig& rig) {
    fake_tools(rig);
    for (const auto& [name, content] : files) {
      if (content == "<dir>") {
        make_dir(rig.in() + "/" + name);
      } else {
        write_file(rig.in() + "/" + name, content);
      }
    }
  };
}

const std::vector<std::string> kAllHitTables = {
    "blastout/BuchBp.vs.BuchCc.out", "blastout/BuchBp.vs.BuchSg.out",
    "blastout/BuchCc.vs.BuchBp.out", "blastout/BuchSg.vs.BuchBp.out",
    "blastout/BuchSg.vs.BuchCc.out"};  // and BuchCc.vs.BuchSg.out, where the row lets it be

// A refused run: exit 2, nothing on standard output, nothing created, the earlier table kept.
Row refused(std::string name, std::function<void(TourRig&)> setup, std::string told,
            std::vector<std::string> args = {"@/in", "MK", "BP", "50", "70"}) {
  Row row;
  row.name = std::move(name);
  row.setup = std::move(setup);
  row.args = std::move(args);
  row.status = 2;
  row.out = "";
  row.err_holds = {std::move(told)};
  row.absent = {"db", "blastout", "filter1", "filter2", ".panrbh", "PG_50_70.txt"};
  row.kept = {"PG.tab.txt"};
  row.summary = false;
  return row;
}

// Runs panrbh once in the rig's run folder with the rig's tools, as an earlier run.
void earlier_run(TourRig& rig, const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = options;
  for (const char* a : {"@/in", "MK", "BP", "50", "70"}) {
    args.push_back(a == std::string("MK")   ? rig.at("mk")
                   : a == std::string("BP") ? rig.at("bp")
                                            : rig.expand(a));
  }
  RunResult r = run_panrbh(args, rig.run());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
}

// A run after an earlier one in the same folder, with --resume: how many searches it ran.
Row resumed(std::string name, std::function<void(TourRig&)> damage, std::string searches,
            std::vector<std::string> args = {"--resume", "@/in", "MK", "BP", "50", "70"}) {
  Row row;
  row.name = std::move(name);
  row.setup = [damage](TourRig& rig) {
    tiny3_with_fake_tools(rig);
    earlier_run(rig);
    damage(rig);
  };
  row.args = std::move(args);
  row.done = true;
  row.table_lines = 106;
  row.err_holds = {"  searches: 6 needed, " + searches + ", 0 failed\n"};
  return row;
}

// Rows of runs that once ended with a wrong table and exit status 0, or left files that looked
// complete and were not.
void add_reliability_rows(std::vector<Row>& rows) {
  const std::string ok = ">a1\nMKV\n";
  // Names that make two searches write one hit table.
  rows.push_back(refused("hit_table_names_clash",
                         input_files({{"a.fasta", ok}, {"a.vs.a.fasta", ">b1\nM\n"}}),
                         "both searches give the hit-table name \"a.vs.a.vs.a.out\""));
  // Names that would split the table's header line, or give a column no name.
  rows.push_back(refused("tab_in_a_strain_name",
                         input_files({{"A.fasta", ok}, {"B\tC.fasta", ">b1\nM\n"}}),
                         "@/in/B\\tC.fasta: the strain name holds a tab"));
  rows.push_back(refused("empty_strain_name", input_files({{"A.fasta", ok}, {".fasta", ">b\nM\n"}}),
                         "@/in/.fasta: gives an empty strain name"));
  // Control bytes change how the search tool reads an ID; binary files are no strains.
  rows.push_back(refused("control_byte_in_a_header",
                         input_files({{"A.fasta", ok + ">a2\x0b desc\nM\n"}}),
                         "@/in/A.fasta line 3: control byte 0x0B in a header line"));
  rows.push_back(
      refused("binary_file_with_a_mark",
              input_files({{"A.fasta", ok}, {".DS_Store", std::string("\0\0\0\1Bud1\0>x\n", 12)}}),
              "@/in/.DS_Store line 1: holds the byte 0x00 (NUL), so it is no FASTA text file"));
  // Thresholds too long to name the regrouped table, and a run folder that is the input folder.
  rows.push_back(refused("thresholds_too_long_for_a_file_name", tiny3_with_fake_tools,
                         "more than a file name takes (255)",
                         {"@/in", "MK", "BP", "50." + std::string(300, '0'), "70"}));
  rows.push_back(refused("run_folder_is_the_input_folder", tiny3_with_fake_tools,
                         "the run folder (the working directory) is the input folder @/run",
                         {"@/run", "MK", "BP", "50", "70"}));

  // A second run while another uses the folder: refused at once, nothing made or changed.
  auto held = std::make_shared<platform::FolderLock>();
  Row locked = refused(
      "another_run_holds_the_folder",
      [held](TourRig& rig) {
        tiny3_with_fake_tools(rig);
        make_dir(rig.run() + "/.panrbh");
        ASSERT_EQ(held->take(rig.run() + "/.panrbh/lock"), platform::FolderLock::Outcome::Taken);
      },
      "panrbh: another panrbh run is using this folder (pid " + std::to_string(getpid()) + ")");
  locked.absent = {"db", "blastout", "filter1", "filter2", "PG_50_70.txt", ".panrbh/tables"};
  locked.kept = {"PG.tab.txt", ".panrbh/lock"};
  rows.push_back(locked);

  // --resume reuses only what is still as it was made.
  rows.push_back(resumed(
      "resume_reuses_every_search", [](TourRig&) {}, "0 run, 6 reused"));
  rows.push_back(resumed("resume_with_the_input_folder_spelled_otherwise", [](TourRig&) {},
                         "0 run, 6 reused", {"--resume", "@/run/../in/", "MK", "BP", "50", "70"}));
  rows.push_back(resumed(
      "resume_after_a_hit_table_was_changed",
      [](TourRig& rig) {
        write_file(rig.run() + "/blastout/BuchBp.vs.BuchCc.out", "damaged by hand\n");
      },
      "1 run, 5 reused"));
  // One residue changed, with the file's size and modification time put back.
  rows.push_back(resumed(
      "resume_after_a_strain_file_was_edited_in_place",
      [](TourRig& rig) {
        const std::string path = rig.in() + "/BuchCc.fasta";
        const auto stamp = std::filesystem::last_write_time(path);
        std::string text = read_file(path);
        size_t at = text.find("\nM") + 1;
        text[at] = 'L';
        write_file(path, text);
        std::filesystem::last_write_time(path, stamp);
      },
      "4 run, 2 reused"));

  // The regrouped table cannot be made: no extras from it, none of its counts, and the earlier
  // run's extras stay as they were.
  Row no_regrouped;
  no_regrouped.name = "regrouped_table_cannot_be_created";
  no_regrouped.setup = [](TourRig& rig) {
    tiny3_with_fake_tools(rig);
    make_dir(rig.run() + "/PG_50_70.txt");
    write_file(rig.run() + "/gene_presence_absence.csv", "an earlier run's\n");
  };
  no_regrouped.status = 1;
  no_regrouped.out_once = {"createPG2fileErr: create ./PG_50_70.txt: Is a directory"};
  no_regrouped.done = true;
  no_regrouped.table_lines = 106;
  no_regrouped.kept = {"gene_presence_absence.csv"};
  no_regrouped.absent = {"gene_presence_absence.Rtab", "summary_statistics.txt"};
  no_regrouped.err_lacks = {"rows in the regrouped table"};
  rows.push_back(no_regrouped);

  // Arguments after the fifth are named, not silently dropped.
  Row extra;
  extra.name = "arguments_after_the_fifth";
  extra.setup = tiny3_with_fake_tools;
  extra.args = {"@/in", "MK", "BP", "50", "70", "-j", "8"};
  extra.done = true;
  extra.table_lines = 106;
  extra.err_holds = {"panrbh: ignoring the arguments after the fifth: -j 8"};
  rows.push_back(extra);

  // With one strain every row spans all strains: the summary and summary_statistics.txt agree.
  Row one;
  one.name = "one_strain";
  one.setup = [](TourRig& rig) {
    rig.copy_tiny3({"BuchBp.fasta"});
    fake_tools(rig);
  };
  one.done = true;
  one.err_holds = {"  core groups (all strains): 35\n"};
  one.also = [](TourRig& rig, const RunResult&) {
    EXPECT_NE(read_file(rig.run() + "/summary_statistics.txt")
                  .find("Core genes\t(99% <= strains <= 100%)\t35\n"),
              std::string::npos);
  };
  rows.push_back(one);
}

std::vector<Row> tour_rows() {
  std::vector<Row> rows;
  Row few = refused("too_few_arguments", fake_tools, "usage: panrbh", {"@/in", "MK", "BP", "50"});
  few.out = std::string(kMsgTooFew) + "\n";
  rows.push_back(few);
  rows.push_back(refused("bad_threshold", tiny3_with_fake_tools,
                         "identity threshold (argument 4) must be a number from 0 to 100, not "
                         "\"fifty\"",
                         {"@/in", "MK", "BP", "fifty", "70"}));
  // A folder that cannot be listed creates nothing either, but counts as a failed run.
  for (Row unlistable :
       {refused("missing_input_folder", fake_tools,
                "cannot list the input folder @/nowhere: No such file or directory",
                {"@/nowhere", "MK", "BP", "50", "70"}),
        refused("input_folder_is_a_file", fake_tools,
                "cannot list the input folder @/run/notes.txt: Not a directory",
                {"@/run/notes.txt", "MK", "BP", "50", "70"})}) {
    unlistable.status = 1;
    rows.push_back(unlistable);
  }
  const std::string ok = ">a1\nMKV\n";
  rows.push_back(refused("sub_folder", input_files({{"A.fasta", ok}, {"B", "<dir>"}}),
                         "@/in/B: is a folder, not a strain file"));
  rows.push_back(refused("text_file", input_files({{"A.fasta", ok}, {"README.txt", "hello\n"}}),
                         "@/in/README.txt: holds no protein record"));
  rows.push_back(refused("empty_file", input_files({{"A.fasta", ok}, {"B.fasta", ""}}),
                         "@/in/B.fasta: holds no protein record"));
  rows.push_back(refused("repeated_id", input_files({{"A.fasta", ok}, {"B.fasta", ">a1 x\nM\n"}}),
                         "@/in/B.fasta line 1: protein ID \"a1\" repeats @/in/A.fasta line 1"));
  rows.push_back(refused("empty_id", input_files({{"A.fasta", ok + "> no id\nM\n"}}),
                         "@/in/A.fasta line 3: empty protein ID"));
  rows.push_back(refused("one_strain_name_twice",
                         input_files({{"A.fasta", ok}, {"A.fasta.fasta", ">a2\nM\n"}}),
                         "both give the strain name \"A\""));

  Row empty;
  empty.name = "empty_input_folder";
  empty.setup = fake_tools;
  empty.done = true;
  empty.table_lines = 1;
  empty.present = {"db", "blastout", "filter1", "filter2", "PG_50_70.txt"};
  rows.push_back(empty);

  Row no_mk;
  no_mk.name = "makeblastdb_missing";
  no_mk.setup = tiny3_with_fake_tools;
  no_mk.args = {"@/in", "@/no-such-makeblastdb", "BP", "50", "70"};
  no_mk.status = 1;
  no_mk.done = true;
  no_mk.table_lines = 106;  // every protein a singleton
  no_mk.absent = {"db/BuchBp.pin", "blastout/BuchBp.vs.BuchCc.out"};
  rows.push_back(no_mk);

  Row bp_mode;
  bp_mode.name = "blastp_not_executable";
  bp_mode.setup = [](TourRig& rig) {
    tiny3_with_fake_tools(rig);
    write_file(rig.at("plain-file"), "#!/bin/sh\n");
  };
  bp_mode.args = {"@/in", "MK", "@/plain-file", "50", "70"};
  bp_mode.status = 1;
  bp_mode.done = true;
  bp_mode.table_lines = 106;
  bp_mode.present = {"db/BuchBp.pin", "db/BuchCc.pin", "db/BuchSg.pin"};
  bp_mode.absent = {"blastout/BuchBp.vs.BuchCc.out"};
  rows.push_back(bp_mode);

  Row fails;
  fails.name = "one_search_fails";
  fails.setup = one_search("echo 'BLAST query/options error: the tool says why' >&2; exit 7");
  fails.status = 1;
  fails.out_once = {"Error: exit status 7"};
  // Standard error names the search and shows what its tool said last.
  fails.err_holds = {
      "panrbh: search BuchCc.vs.BuchSg failed: exit status 7; its last messages "
      "(.panrbh/logs/search.BuchCc.vs.BuchSg.out.txt):\n"
      "  BLAST query/options error: the tool says why\n"};
  fails.done = true;
  fails.table_lines = 106;
  fails.present = kAllHitTables;
  fails.absent = {"blastout/BuchCc.vs.BuchSg.out", ".panrbh/partial/BuchCc.vs.BuchSg.out"};
  rows.push_back(fails);

  Row killed = fails;
  killed.name = "one_search_killed";
  killed.setup = one_search("kill -KILL $$");
  killed.out_once = {"Error: killed by signal SIGKILL (9)"};
  killed.err_holds = {"panrbh: search BuchCc.vs.BuchSg failed: killed by signal SIGKILL (9)\n"};
  rows.push_back(killed);

  for (const char* folder : {"blastout", "filter1"}) {
    Row blocked;
    blocked.name = std::string(folder) + "_blocked";
    blocked.setup = [folder](TourRig& rig) {
      tiny3_with_fake_tools(rig);
      write_file(rig.run() + "/" + folder, "a file in the way\n");
    };
    blocked.status = 1;
    // The run goes on; each file that would go into the folder fails with a line of its own.
    blocked.out_once = {std::string("Error: mkdir ") + folder + ": Not a directory",
                        folder == std::string("blastout")
                            ? "Error: rename .panrbh/partial/BuchBp.vs.BuchCc.out: Not a directory"
                            : "createfilter1Err: create filter1/BuchBp.vs.BuchCc.out: Not a "
                              "directory"};
    blocked.done = true;
    blocked.table_lines = 106;
    blocked.kept = {folder};
    rows.push_back(blocked);
  }

  Row vanished;
  vanished.name = "strain_file_gone_after_the_check";
  vanished.setup = [](TourRig& rig) {
    rig.copy_tiny3();
    rig.tool("mk",
             "while [ $# -gt 0 ]; do case $1 in -in) in=$2;; -out) out=$2;; esac; shift; done\n"
             ": > \"$out.pin\"\n"
             "case $in in *BuchSg.fasta) rm \"$in\"; ln -s nowhere \"$in\";; esac\n");
    rig.tool("bp",
             "while [ $# -gt 0 ]; do [ \"$1\" = -out ] && out=$2; shift; done\n"
             ": > \"$out\"\n");
  };
  vanished.status = 1;
  vanished.out_last = "openfastafileErr: open @/in/BuchSg.fasta: No such file or directory";
  vanished.done = false;
  vanished.present = kAllHitTables;
  vanished.absent = {"filter1", "filter2", "PG_50_70.txt", "gene_presence_absence.csv"};
  vanished.input_changes = true;
  // A run that does not finish leaves the earlier run's table as it was, and says so.
  vanished.kept = {"PG.tab.txt"};
  vanished.err_holds = {
      "panrbh: the run did not finish, so PG.tab.txt and the outputs beside it "
      "are still those of an earlier run"};
  rows.push_back(vanished);

  Row no_table;
  no_table.name = "table_cannot_be_created";
  no_table.setup = [](TourRig& rig) {
    tiny3_with_fake_tools(rig);
    std::remove((rig.run() + "/PG.tab.txt").c_str());
    make_dir(rig.run() + "/PG.tab.txt");
    write_file(rig.run() + "/PG.tab.txt/inside.txt", "kept\n");
  };
  no_table.status = 1;
  no_table.out_last = "createPGfileErr: create ./PG.tab.txt: Is a directory";
  no_table.done = false;
  no_table.kept = {"PG.tab.txt/inside.txt"};
  no_table.absent = {"db", "blastout", "PG_50_70.txt"};
  rows.push_back(no_table);

  Row full;
  full.name = "disk_fills_while_tables_are_written";
  full.setup = tiny3_with_fake_tools;
  full.size_limit_blocks = 4;  // 2048 bytes: the tables are about 5 kB
  full.status = 1;
  full.out_once = {"writeTableErr: write ./PG.tab.txt: File too large"};
  full.done = true;
  // Nothing is derived from the table that was cut short.
  full.absent = {"PG_50_70.txt", "gene_presence_absence.csv"};
  full.err_holds = {"PG.tab.txt is incomplete, so the regrouped table was not written"};
  full.kept = {"PG.tab.txt"};
  rows.push_back(full);

  add_reliability_rows(rows);
  return rows;
}

class Tour : public ::testing::TestWithParam<Row> {};

TEST_P(Tour, StatusMessagesAndFiles) {
  const Row& row = GetParam();
  TourRig rig;
  write_file(rig.run() + "/notes.txt", "my notes\n");
  write_file(rig.run() + "/PG.tab.txt", kEarlierTable);
  row.setup(rig);
  const auto input_before = snapshot(rig.in());
  const auto run_before = snapshot(rig.run());

  std::vector<std::string> args;
  for (const std::string& a : row.args) {
    args.push_back(a == "MK" ? rig.at("mk") : a == "BP" ? rig.at("bp") : rig.expand(a));
  }
  RunResult r = row.size_limit_blocks > 0
                    ? run_panrbh_limited(args, rig.run(), row.size_limit_blocks)
                    : run_panrbh(args, rig.run());
  const std::string context = "stdout:\n" + r.out + "stderr:\n" + r.err;
  EXPECT_EQ(r.status, row.status) << context;
  const std::vector<std::string> out = lines_of(r.out);
  if (row.out) {
    EXPECT_EQ(r.out, *row.out) << context;
  }
  for (const std::string& line : row.out_once) {
    EXPECT_EQ(std::count(out.begin(), out.end(), rig.expand(line)), 1) << line << "\n" << context;
  }
  if (!row.out_last.empty()) {
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), rig.expand(row.out_last)) << context;
  }
  if (row.done) {
    EXPECT_EQ(std::count(out.begin(), out.end(), kMsgDone), *row.done ? 1 : 0) << context;
  }
  for (const std::string& piece : row.err_holds) {
    EXPECT_NE(r.err.find(rig.expand(piece)), std::string::npos) << piece << "\n" << context;
  }
  for (const std::string& piece : row.err_lacks) {
    EXPECT_EQ(r.err.find(rig.expand(piece)), std::string::npos) << piece << "\n" << context;
  }
  // A run that is not refused ends with the closing summary on standard error.
  if (row.summary) {
    EXPECT_NE(r.err.find("exit status " + std::to_string(row.status)), std::string::npos)
        << context;
  }
  for (const std::string& path : row.present) {
    EXPECT_TRUE(exists(rig.run() + "/" + path)) << path;
  }
  for (const std::string& path : row.absent) {
    EXPECT_FALSE(exists(rig.run() + "/" + path)) << path;
  }
  std::vector<std::string> kept = row.kept;
  kept.push_back("notes.txt");
  const auto run_after = snapshot(rig.run());
  for (const std::string& path : kept) {
    ASSERT_TRUE(run_before.count(path)) << path;
    EXPECT_EQ(run_after.count(path) ? run_after.at(path) : "(gone)", run_before.at(path)) << path;
  }
  if (!row.input_changes) {
    EXPECT_EQ(snapshot(rig.in()), input_before);
  }
  if (row.table_lines >= 0) {
    std::vector<std::string> table = lines_of(read_file(rig.run() + "/PG.tab.txt"));
    EXPECT_EQ(table.size(), static_cast<size_t>(row.table_lines));
    const bool no_strains = row.table_lines == 1 && !row.input_changes;
    if (!table.empty()) {
      EXPECT_EQ(table[0] + "\n", no_strains ? "UID\t\n" : kHeader);
    }
  }
  // No tool output is left half made.
  EXPECT_TRUE(list(rig.run() + "/.panrbh/partial").empty());
  if (row.also) row.also(rig, r);
}

INSTANTIATE_TEST_SUITE_P(Cli, Tour, ::testing::ValuesIn(tour_rows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace panrbh::testing
