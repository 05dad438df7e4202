// A tour of bad input and faults through whole runs of the binary. Every row starts from a run
// folder that holds a user's file and an earlier run's table, and checks the exit status, what
// stands on standard output and error, what exists afterwards, and that nothing already there
// was lost: the user's file and the input folder stay byte for byte as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "cli/launch.h"
#include "cli/tour_rig.h"
#include "core/messages.h"
#include "platform/fs.h"

namespace panrbh::testing {
namespace {

const std::string kBlastpStub = std::string(PANRBH_FAKE_TOOLS) + "/blastp_stub";
const std::string kEarlierTable = "UID\tOLD\t\n1CG0001\told_protein\t\n";
const std::string kHeader = "UID\tBuchBp\tBuchCc\tBuchSg\t\n";
const std::string kNonePutInPlace =
    "panrbh: some outputs could not be made, so none were put in place: PG.tab.txt and the outputs "
    "beside it are still those of an earlier run";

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
  // Nothing of this run is put in place: the earlier run's outputs stay together.
  no_regrouped.kept = {"PG.tab.txt", "gene_presence_absence.csv"};
  no_regrouped.absent = {"gene_presence_absence.Rtab", "summary_statistics.txt"};
  no_regrouped.err_holds = {kNonePutInPlace};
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

// Copies the strain files of tiny3 into dir, below the scratch folder.
void tiny3_into(TourRig& rig, const std::string& dir) {
  make_dir(rig.at(dir));
  for (const char* name : {"BuchBp.fasta", "BuchCc.fasta", "BuchSg.fasta"}) {
    write_file(rig.at(dir) + "/" + name,
               read_file(std::string(PANRBH_FIXTURES) + "/tiny3/fasta/" + name));
  }
}

// Input folders that are, hold or lie inside a folder the run writes into, however spelled: a
// run there would write into its own input (a hit table over a strain file named like it) or take
// its own folders for strains.
void add_run_folder_rows(std::vector<Row>& rows) {
  Row inside = refused(
      "input_folder_inside_the_run_folders_db",
      [](TourRig& rig) {
        fake_tools(rig);
        tiny3_into(rig, "run/db");
      },
      "panrbh: the input folder @/in/../run/db/ (@/run/db) lies inside @/run/db, a folder the run "
      "writes into, so the run would write into its own input; move the input folder out of the "
      "run folder's db, blastout, filter1, filter2 and .panrbh, or start panrbh in another folder",
      {"@/in/../run/db/", "MK", "BP", "50", "70"});
  inside.absent = {"blastout", "filter1", "filter2", ".panrbh", "PG_50_70.txt", "db/BuchBp.pin"};
  inside.kept = {"PG.tab.txt", "db/BuchBp.fasta", "db/BuchCc.fasta", "db/BuchSg.fasta"};
  rows.push_back(inside);

  Row linked =
      refused("input_folder_is_the_run_folders_blastout_through_a_link",
              [](TourRig& rig) {
                fake_tools(rig);
                tiny3_into(rig, "run/blastout");
                ASSERT_EQ(symlink(rig.at("run/blastout").c_str(), rig.at("proteomes").c_str()), 0);
              },
              "panrbh: the input folder @/proteomes (@/run/blastout) lies inside @/run/blastout",
              {"@/proteomes", "MK", "BP", "50", "70"});
  linked.absent = {"db", "filter1", "filter2", ".panrbh", "PG_50_70.txt"};
  linked.kept = {"PG.tab.txt", "blastout/BuchBp.fasta", "blastout/BuchCc.fasta",
                 "blastout/BuchSg.fasta"};
  rows.push_back(linked);

  rows.push_back(refused("run_folder_inside_the_input_folder", tiny3_with_fake_tools,
                         "panrbh: the run folder (the working directory) @/run lies inside the "
                         "input folder @/run/.. (@), whose every entry is taken as a strain",
                         {"@/run/..", "MK", "BP", "50", "70"}));

  // The run's own folder db is a link into the input folder.
  Row db_link = refused(
      "run_folders_db_leads_into_the_input_folder",
      [](TourRig& rig) {
        tiny3_with_fake_tools(rig);
        ASSERT_EQ(symlink(rig.in().c_str(), rig.at("run/db").c_str()), 0);
      },
      "panrbh: @/run/db, a folder the run writes into, leads to @/in, which is the input folder "
      "@/in, so the run would write into its own input");
  db_link.absent = {"blastout", "filter1", "filter2", ".panrbh", "PG_50_70.txt"};
  db_link.also = [](TourRig& rig, const RunResult&) {
    EXPECT_TRUE(std::filesystem::is_symlink(rig.at("run/db")));
  };
  rows.push_back(db_link);

  // Elsewhere in the run folder, or beside it under a name that starts with its name, the input
  // is apart from what the run writes.
  for (const char* place : {"run/proteomes", "run2"}) {
    Row apart;
    apart.name = std::string("input_folder_at_") + (place[3] == '/' ? "run_proteomes" : "run2");
    apart.setup = [place](TourRig& rig) {
      fake_tools(rig);
      tiny3_into(rig, place);
    };
    apart.args = {"@/" + std::string(place) + "/", "MK", "BP", "50", "70"};
    apart.done = true;
    apart.table_lines = 106;
    rows.push_back(apart);
  }
}

// Strain names that the file system or BLAST+ reads otherwise, or that make file names longer
// than a file system takes: every search against such a strain failed.
void add_strain_name_rows(std::vector<Row>& rows) {
  const std::string ok = ">a1\nMKV\n";
  Row misread =
      refused("strain_names_the_file_system_or_blast_read_otherwise",
              input_files({{"A.fasta", ok},
                           {"..fasta", ">d1\nM\n"},
                           {"...fasta", ">d2\nM\n"},
                           {"a\\b.fasta", ">b1\nM\n"},
                           {"x.pin.fasta", ">x1\nM\n"}}),
              "panrbh: the input folder @/in cannot be used (4 problems); nothing was created.");
  misread.err_holds.insert(
      misread.err_holds.end(),
      {"@/in/..fasta: gives the strain name \".\", a name the file system keeps for folders",
       "@/in/...fasta: gives the strain name \"..\"",
       "@/in/a\\b.fasta: the strain name holds a backslash, which BLAST+ reads as a folder "
       "separator",
       "@/in/x.pin.fasta: the strain name ends in \".pin\", which BLAST+ takes for the ending of "
       "a database file's name"});
  rows.push_back(misread);
  const std::string a(118, 'a'), b(119, 'b');
  rows.push_back(refused("strain_names_too_long_together",
                         input_files({{a + ".fasta", ok}, {b + ".fasta", ">b1\nM\n"}}),
                         "@/in/" + a + ".fasta + @/in/" + b +
                             ".fasta: the strain names make a file name of 256 bytes, more than "
                             "a file name takes (255)"));
}

// Rows of tools that leave processes of their own running.
void add_supervision_rows(std::vector<Row>& rows) {
  // The search of BuchCc against BuchSg leaves a helper running as it ends: one that ignores the
  // hangup and termination signals and keeps writing a file. It ends with its tool, and the run
  // is as clean as any.
  Row left;
  left.name = "search_tool_leaves_a_process_running";
  left.setup = one_search(
      "sh -c 'trap \"\" HUP TERM; echo $$ > ../helper.new; mv ../helper.new ../helper.pid; i=0\n"
      "  while [ $i -lt 300 ]; do echo $i > ../helper.beat; sleep 0.1; i=$((i+1)); done' "
      "< /dev/null > /dev/null 2>&1 &\n"
      "while [ ! -s ../helper.pid ]; do sleep 0.01; done");
  left.done = true;
  left.table_lines = 106;
  left.present = kAllHitTables;
  left.present.push_back("blastout/BuchCc.vs.BuchSg.out");
  left.also = [](TourRig& rig, const RunResult&) {
    const pid_t helper = static_cast<pid_t>(std::stol(read_file(rig.at("helper.pid"))));
    EXPECT_TRUE(wait_until([helper] { return !process_alive(helper); }, 10)) << helper;
    if (process_alive(helper)) kill(helper, SIGKILL);
  };
  rows.push_back(left);
}

// The real BLAST+ tools behind the rig's tool names, for rows whose earlier run must find
// hits (tiny3's searches take a second or two).
void real_tools(TourRig& rig) {
  rig.tool("mk", "exec makeblastdb \"$@\"\n");
  rig.tool("bp", "exec blastp \"$@\"\n");
}

// Rows of PG.tab.txt (after its header) that hold proteins of exactly the given strains (by
// strain index, ascending).
size_t rows_holding(const std::string& table, const std::vector<size_t>& strains) {
  size_t rows = 0;
  std::vector<std::string> lines = lines_of(table);
  for (size_t k = 1; k < lines.size(); ++k) {
    std::vector<std::string> cells;
    std::istringstream fields(lines[k]);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    std::vector<size_t> filled;
    for (size_t c = 1; c < cells.size(); ++c) {
      if (cells[c] != "-") filled.push_back(c - 1);
    }
    if (filled == strains) ++rows;
  }
  return rows;
}

// tiny3 run once with the real tools, so that the run folder holds an earlier run's best hits,
// pairs and table with rows of BuchCc and BuchSg (strains 1 and 2) alone.
void earlier_real_run(TourRig& rig) {
  rig.copy_tiny3();
  real_tools(rig);
  earlier_run(rig);
  ASSERT_GT(rows_holding(read_file(rig.run() + "/PG.tab.txt"), {1, 2}), 0u);
}

// Runs after an earlier one whose searches (or databases) fail this time: the tables are built
// from this run's results alone, never from the best hits, pairs or databases the earlier run
// left, and the run says which strain pairs are missing from them.
void add_generation_rows(std::vector<Row>& rows) {
  // blastp fails on one pair: the earlier run's best hits of that pair are not read.
  Row one_fails;
  one_fails.name = "rerun_with_one_search_failing";
  one_fails.setup = [](TourRig& rig) {
    earlier_real_run(rig);
    rig.tool("bp", "case \"$*\" in *BuchCc.vs.BuchSg.out*) exit 7;; esac\nexec blastp \"$@\"\n");
  };
  one_fails.status = 1;
  one_fails.out_once = {"Error: exit status 7"};
  one_fails.done = true;
  one_fails.err_holds = {
      "panrbh: the tables lack 1 of 3 strain pairs, as this run has no hit table or best-hit "
      "file of them: BuchCc/BuchSg\n",
      "  strain pairs missing: 1 of 3\n", "  run: complete, with failures, exit status 1\n"};
  one_fails.absent = {"blastout/BuchCc.vs.BuchSg.out", "filter1/BuchCc.vs.BuchSg.out"};
  one_fails.present = {"filter1/BuchSg.vs.BuchCc.out", "PG_50_70.txt"};
  one_fails.also = [](TourRig& rig, const RunResult&) {
    EXPECT_EQ(read_file(rig.run() + "/filter2/BuchCc_BuchSg.out"), "BuchCc\tBuchSg\n");
    // BuchCc and BuchSg may still share a row through BuchBp, but not one of their own.
    EXPECT_EQ(rows_holding(read_file(rig.run() + "/PG.tab.txt"), {1, 2}), 0u);
    EXPECT_GT(rows_holding(read_file(rig.run() + "/PG.tab.txt"), {0, 2}), 0u);
  };
  rows.push_back(one_fails);

  // The earlier run searched other proteins (other IDs); this run's MMseqs2 fails, so no hit
  // table is made: none of the earlier run's best hits reach the tables or the extra outputs.
  Row mmseqs_fails;
  mmseqs_fails.name = "rerun_whose_mmseqs2_search_fails";
  mmseqs_fails.setup = [](TourRig& rig) {
    rig.copy_tiny3();
    for (const char* name : {"BuchBp.fasta", "BuchCc.fasta", "BuchSg.fasta"}) {
      const std::string path = rig.in() + "/" + name;
      std::string text = read_file(path);
      for (size_t at = 0; (at = text.find('>', at)) != std::string::npos; at += 5) {
        text.replace(at, 1, ">old_");
      }
      write_file(path, text);
    }
    real_tools(rig);
    earlier_run(rig);
    ASSERT_NE(read_file(rig.run() + "/PG.tab.txt").find("old_"), std::string::npos);
    rig.copy_tiny3();
    rig.tool("mm", "echo 'MMseqs2 cannot run' >&2; exit 1\n");
  };
  mmseqs_fails.args = {"--search", "mmseqs2", "--mmseqs", "@/mm", "@/in", "MK", "BP", "50", "70"};
  mmseqs_fails.status = 1;
  mmseqs_fails.out_once = {"Error: exit status 1"};
  mmseqs_fails.done = true;
  mmseqs_fails.table_lines = 106;  // every protein a singleton
  mmseqs_fails.err_holds = {
      "panrbh: the tables lack 3 of 3 strain pairs, as this run has no hit table or best-hit "
      "file of them: BuchBp/BuchCc, BuchBp/BuchSg, BuchCc/BuchSg\n"};
  mmseqs_fails.absent = {"filter1/BuchBp.vs.BuchCc.out", "filter1/BuchSg.vs.BuchCc.out"};
  mmseqs_fails.also = [](TourRig& rig, const RunResult&) {
    for (const char* name : {"PG.tab.txt", "PG_50_70.txt", "pan_genome_reference.fa",
                             "gene_presence_absence.csv", "filter2/BuchBp_BuchCc.out"}) {
      EXPECT_EQ(read_file(rig.run() + "/" + name).find("old_"), std::string::npos) << name;
    }
  };
  rows.push_back(mmseqs_fails);

  // makeblastdb fails for BuchSg: no search runs against what the earlier run left in db/.
  Row db_fails;
  db_fails.name = "rerun_whose_database_fails";
  db_fails.setup = [](TourRig& rig) {
    earlier_real_run(rig);
    rig.tool("mk", "case \"$*\" in *BuchSg.fasta*) exit 1;; esac\nexec makeblastdb \"$@\"\n");
  };
  db_fails.status = 1;
  db_fails.out_once = {"Error: exit status 1"};
  db_fails.done = true;
  db_fails.err_holds = {
      "panrbh: search BuchBp.vs.BuchSg failed: database db/BuchSg was not built in this run, so "
      "the search was not run\n",
      "panrbh: the tables lack 2 of 3 strain pairs, as this run has no hit table or best-hit "
      "file of them: BuchBp/BuchSg, BuchCc/BuchSg\n"};
  db_fails.absent = {"db/BuchSg.pin", "blastout/BuchBp.vs.BuchSg.out",
                     "blastout/BuchCc.vs.BuchSg.out", "filter1/BuchCc.vs.BuchSg.out"};
  db_fails.present = {"blastout/BuchSg.vs.BuchCc.out"};
  db_fails.also = [](TourRig& rig, const RunResult& r) {
    const std::vector<std::string> out = lines_of(r.out);
    EXPECT_EQ(std::count(out.begin(), out.end(),
                         "Error: database db/BuchSg was not built in this run, so the search was "
                         "not run"),
              2);
    const std::string table = read_file(rig.run() + "/PG.tab.txt");
    EXPECT_EQ(
        rows_holding(table, {0, 2}) + rows_holding(table, {1, 2}) + rows_holding(table, {0, 1, 2}),
        0u);
    EXPECT_GT(rows_holding(table, {0, 1}), 0u);
  };
  rows.push_back(db_fails);

  // MMseqs2 ends well but hands over no hits: every protein lost the hit on itself, so the
  // search failed rather than found nothing.
  Row no_hits;
  no_hits.name = "mmseqs2_hands_over_no_hits";
  no_hits.setup = [](TourRig& rig) {
    tiny3_with_fake_tools(rig);
    rig.tool("mm",
             "case \"$1\" in\n"
             "  createdb | tsv2db | mergedbs) : > \"$3\"; : > \"$3.dbtype\" ;;\n"
             "  createsubdb | prefilter) : > \"$4\"; : > \"$4.dbtype\" ;;\n"
             "  align) : > \"$5\"; : > \"$5.dbtype\" ;;\n"
             "  convertalis) : > \"$5\" ;;\n"
             "esac\n");
  };
  no_hits.args = {"--search", "mmseqs2", "--mmseqs", "@/mm", "@/in", "MK", "BP", "50", "70"};
  no_hits.status = 1;
  no_hits.out_once = {
      "Error: .panrbh/mmseqs/hits.tsv: 105 of 105 distinct sequences lack the hit on themselves "
      "that MMseqs2 gives every sequence it searched (the first: gi|27904514|ref|NP_777640.1| "
      "of BuchBp), so the search lost them"};
  no_hits.done = true;
  no_hits.table_lines = 106;
  no_hits.err_holds = {"  searches: MMseqs2 steps 8 needed, 8 run, 0 reused, 1 failed\n"};
  no_hits.absent = {"blastout/BuchBp.vs.BuchCc.out", ".panrbh/mmseqs/hits.tsv"};
  rows.push_back(no_hits);
}

// The outputs a run leaves in the run folder are of that run only: a run that cannot make all of
// them puts none in place, and a run that makes fewer removes the earlier run's others.
void add_publish_rows(std::vector<Row>& rows) {
  const std::vector<std::string> extras = {
      "gene_presence_absence.csv", "gene_presence_absence.Rtab", "summary_statistics.txt",
      "pangenome_frequency.svg",   "pangenome_accumulation.svg", "pan_genome_reference.fa"};
  const std::vector<std::string> tree = {"core_gene_alignment.aln", "core_gene_tree.newick",
                                         "core_gene_tree.svg"};
  // The matrix and the page, made last of the extras.
  const std::vector<std::string> page = {"pangenome_matrix.svg", "report.html"};
  std::vector<std::string> outputs = {"PG.tab.txt", "PG_50_70.txt"};
  outputs.insert(outputs.end(), extras.begin(), extras.end());
  outputs.insert(outputs.end(), page.begin(), page.end());
  // An earlier run of the three strains; then one strain leaves, so that every output of the next
  // run differs from the earlier one's.
  auto earlier_then_two_strains = [](TourRig& rig) {
    tiny3_with_fake_tools(rig);
    earlier_run(rig);
    ASSERT_EQ(std::remove((rig.in() + "/BuchSg.fasta").c_str()), 0);
  };

  // The disk fills at the largest extra output: the tables and the other extras are made, but none
  // of them replaces the earlier run's.
  Row full;
  full.name = "disk_fills_while_extra_outputs_are_written";
  full.setup = earlier_then_two_strains;
  full.size_limit_blocks = 32;  // 16 kB: the tables are about 3 kB, the reference FASTA 36 kB
  full.status = 1;
  full.out_once = {"writeExtrasErr: write ./pan_genome_reference.fa: File too large"};
  full.done = true;
  full.kept = outputs;
  full.err_holds = {kNonePutInPlace};
  rows.push_back(full);

  // A folder where an extra output goes: found before anything is put in place.
  Row folder;
  folder.name = "folder_in_place_of_an_extra_output";
  folder.setup = [earlier_then_two_strains](TourRig& rig) {
    earlier_then_two_strains(rig);
    ASSERT_EQ(std::remove((rig.run() + "/gene_presence_absence.Rtab").c_str()), 0);
    make_dir(rig.run() + "/gene_presence_absence.Rtab");
  };
  folder.status = 1;
  folder.out_once = {"writeExtrasErr: create ./gene_presence_absence.Rtab: Is a directory"};
  folder.done = true;
  for (const std::string& name : outputs) {
    if (name != "gene_presence_absence.Rtab") folder.kept.push_back(name);
  }
  folder.err_holds = {kNonePutInPlace};
  rows.push_back(folder);

  // --no-extras, and no --core-tree, after a run that made both: the earlier extra outputs and
  // tree would describe other tables, so they go, and the run says so.
  Row fewer;
  fewer.name = "no_extras_after_a_run_with_extras_and_a_tree";
  fewer.setup = [tree](TourRig& rig) {
    tiny3_with_fake_tools(rig);
    earlier_run(rig);
    for (const std::string& name : tree) write_file(rig.run() + "/" + name, "an earlier tree\n");
  };
  fewer.args = {"--no-extras", "@/in", "MK", "BP", "50", "70"};
  fewer.done = true;
  fewer.table_lines = 106;
  fewer.present = {"PG_50_70.txt"};
  fewer.absent = extras;
  fewer.absent.insert(fewer.absent.end(), tree.begin(), tree.end());
  fewer.absent.insert(fewer.absent.end(), page.begin(), page.end());
  std::string removed = "panrbh: removed an earlier run's ";
  for (size_t i = 0; i < fewer.absent.size(); ++i) {
    removed += (i > 0 ? ", " : "") + fewer.absent[i];
  }
  fewer.err_holds = {removed +
                     ", which this run did not make and which would not match its "
                     "tables\n"};
  rows.push_back(fewer);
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

  // The grouping's rows pass through a file of the state folder: one that cannot be made leaves
  // the table incomplete like a failed write of its own.
  Row spill;
  spill.name = "grouping_rows_cannot_be_spilled";
  spill.setup = [](TourRig& rig) {
    tiny3_with_fake_tools(rig);
    make_dir(rig.run() + "/.panrbh/grouping.rows/inside");
  };
  spill.status = 1;
  spill.out_once = {"writeTableErr: create .panrbh/grouping.rows: Is a directory"};
  spill.done = true;
  spill.absent = {"PG_50_70.txt", "gene_presence_absence.csv"};
  spill.err_holds = {"PG.tab.txt is incomplete, so the regrouped table was not written"};
  spill.kept = {"PG.tab.txt"};
  rows.push_back(spill);

  add_reliability_rows(rows);
  add_run_folder_rows(rows);
  add_strain_name_rows(rows);
  add_supervision_rows(rows);
  add_generation_rows(rows);
  add_publish_rows(rows);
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
