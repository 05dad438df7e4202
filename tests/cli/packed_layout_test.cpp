// --layout packed with the real tools on tiny3 (BLAST+, and MMseqs2 for --search mmseqs2), behind
// the stand-in wrapper that logs each call: the same tables, standard output and extra outputs as
// a run of the per-pair layout, the same texts of every pair inside the packs, a few files per
// strain, a killed run resumed from its packs, and a damaged pack searched again, never read.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>

#include "cli/launch.h"
#include "core/layout.h"
#include "core/pack.h"
#include "core/pair_store.h"

namespace panrbh::testing {
namespace {

const std::vector<std::string> kStrains = {"BuchBp", "BuchCc", "BuchSg"};

int run_in_layout(const ToolRig& rig, const std::string& mode,
                  const std::vector<std::string>& options) {
  write_file(rig.log(), "");
  LaunchOptions opt;
  opt.args = rig.args(options);
  opt.cwd = rig.run();
  opt.env = rig.env(mode);
  opt.out_path = rig.path("out.txt");
  opt.err_path = rig.path("err.txt");
  Launched run(opt);
  return run.wait(300);
}

std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

const std::vector<std::string> kPacked = {"--layout", "packed"};

// The text of a pair in a packed run folder; nothing when its pack does not hold it whole.
std::optional<std::string> packed_text(const std::string& run, PairKind kind, size_t a, size_t b) {
  PackReader pack;
  static_cast<void>(pack.open(run + "/" + pack_path(kind, kStrains[a])));
  const char* kinds[] = {"blastout", "filter1", "filter2"};
  const PackEntry* entry = pack.find(kinds[static_cast<int>(kind)], kStrains[b]);
  if (entry == nullptr) return std::nullopt;
  // A best-hit file is compressed against its hit table.
  std::optional<std::string> table;
  platform::Result<PackStored> stored = pack.stored(*entry);
  if (!stored.ok()) return std::nullopt;
  if (stored->header.codec == "zstd-prefix") {
    table = packed_text(run, PairKind::HitTable, a, b);
    if (!table) return std::nullopt;
  }
  platform::Result<std::string> text = pack.decode(*entry, *stored, table.value_or(""));
  return text.ok() ? std::optional<std::string>(*text) : std::nullopt;
}

size_t files_below(const std::string& dir) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_directory()) ++count;
  }
  return count;
}

// The hit tables a run's blastp calls wrote ("BuchBp.vs.BuchCc.out"), sorted.
std::vector<std::string> searched(const ToolRig& rig) {
  std::vector<std::string> names;
  for (const std::string& call : rig.calls("blastp")) {
    const std::string flag = " -out .panrbh/partial/";
    size_t from = call.find(flag);
    if (from == std::string::npos) continue;  // a re-check of --search mmseqs2
    from += flag.size();
    names.push_back(call.substr(from, call.find(' ', from) - from));
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct EngineCase {
  std::string name;
  std::vector<std::string> options;
};

std::vector<EngineCase> engines(const ToolRig& rig) {
  return {{"blastp", {}}, {"mmseqs2", {"--search", "mmseqs2", "--mmseqs", rig.bin("mmseqs")}}};
}

TEST(PackedLayout, GivesTheTablesStdoutExtrasAndPairTextsOfThePerPairLayout) {
  for (size_t e = 0; e < 2; ++e) {
    ToolRig per_pair;
    ToolRig packed;
    const EngineCase engine = engines(per_pair)[e];
    ASSERT_EQ(run_in_layout(per_pair, "real", engine.options), 0)
        << engine.name << read_file(per_pair.path("err.txt"));
    ASSERT_EQ(run_in_layout(packed, "real", with(engines(packed)[e].options, kPacked)), 0)
        << engine.name << read_file(packed.path("err.txt"));

    std::vector<std::string> outputs = {kPGTableName, "PG_50_70.txt"};
    outputs.insert(outputs.end(), std::begin(kExtraOutputs), std::end(kExtraOutputs));
    for (const std::string& name : outputs) {
      ASSERT_TRUE(exists(per_pair.run() + "/" + name)) << name;
      EXPECT_EQ(read_file(packed.run() + "/" + name), read_file(per_pair.run() + "/" + name))
          << engine.name << " " << name;
    }
    EXPECT_EQ(read_file(packed.path("out.txt")), read_file(per_pair.path("out.txt")))
        << engine.name;

    // Every pair's hit table, best hits and (rewritten) pairing file, byte for byte.
    for (size_t a = 0; a < 3; ++a) {
      for (size_t b = 0; b < 3; ++b) {
        if (a == b) continue;
        const std::string table = hit_table_name(kStrains[a], kStrains[b]);
        EXPECT_EQ(packed_text(packed.run(), PairKind::HitTable, a, b),
                  read_file(per_pair.run() + "/blastout/" + table))
            << engine.name << " " << table;
        EXPECT_EQ(packed_text(packed.run(), PairKind::BestHits, a, b),
                  read_file(per_pair.run() + "/filter1/" + table))
            << engine.name << " " << table;
        if (a < b) {
          const std::string pairing = pairing_file_name(kStrains[a], kStrains[b]);
          EXPECT_EQ(packed_text(packed.run(), PairKind::Pairing, a, b),
                    read_file(per_pair.run() + "/filter2/" + pairing))
              << engine.name << " " << pairing;
        }
      }
    }
    // No file per pair: nothing in blastout/, filter1/, filter2/ or the search records, and at
    // most 10 files a strain and 100 more in the whole run folder.
    for (const char* folder : {"blastout", "filter1", "filter2", ".panrbh/done/blastout"}) {
      EXPECT_EQ(list(packed.run() + "/" + folder), std::vector<std::string>{})
          << engine.name << " " << folder;
    }
    EXPECT_LE(files_below(packed.run()), 10u * kStrains.size() + 100) << engine.name;

    // --resume takes every hit table over from the packs and makes the same tables again.
    ASSERT_EQ(run_in_layout(packed, "real",
                            with(engines(packed)[e].options, with(kPacked, {"--resume"}))),
              0)
        << engine.name << read_file(packed.path("err.txt"));
    const std::string reused = e == 0 ? "  searches: 6 needed, 0 run, 6 reused, 0 failed\n"
                                      : "  hit tables: 6 needed, 0 written, 6 reused\n";
    EXPECT_NE(read_file(packed.path("err.txt")).find(reused), std::string::npos)
        << engine.name << read_file(packed.path("err.txt"));
    EXPECT_EQ(read_file(packed.run() + "/PG.tab.txt"), read_file(per_pair.run() + "/PG.tab.txt"))
        << engine.name;
  }
}

// A run killed in its fourth search (one at a time) is resumed from what it packed and what it
// left in blastout/, and ends with the tables of a whole run.
TEST(PackedLayout, AKilledRunResumesFromItsPacks) {
  ToolRig whole;
  ASSERT_EQ(run_in_layout(whole, "real", kPacked), 0) << read_file(whole.path("err.txt"));

  ToolRig rig;
  ASSERT_EQ(run_in_layout(rig, "kill-run:4", with(kPacked, {"--jobs", "1"})), 128 + SIGKILL);
  const std::vector<pid_t> tools = rig.pids();
  ASSERT_TRUE(
      wait_until([&] { return std::none_of(tools.begin(), tools.end(), process_alive); }, 60));
  const std::vector<std::string> first = searched(rig);
  ASSERT_EQ(first.size(), 4u);

  ASSERT_EQ(run_in_layout(rig, "real", with(kPacked, {"--resume"})), 0)
      << read_file(rig.path("err.txt"));
  // The three searches that finished are not run again; the killed one and the two never started
  // are.
  std::vector<std::string> expected = {first[3]};
  for (const std::string& a : kStrains) {
    for (const std::string& b : kStrains) {
      const std::string name = hit_table_name(a, b);
      if (a != b && std::find(first.begin(), first.end(), name) == first.end()) {
        expected.push_back(name);
      }
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(searched(rig), expected);
  EXPECT_NE(
      read_file(rig.path("err.txt")).find("  searches: 6 needed, 3 run, 3 reused, 0 failed\n"),
      std::string::npos)
      << read_file(rig.path("err.txt"));
  for (const char* table : {"PG.tab.txt", "PG_50_70.txt"}) {
    EXPECT_EQ(read_file(rig.run() + "/" + table), read_file(whole.run() + "/" + table)) << table;
  }
  EXPECT_EQ(list(rig.run() + "/blastout"), std::vector<std::string>{});
}

// Ctrl-C in the third search (one at a time) packs the two that finished: nothing is left in
// blastout/, and --resume runs the other four.
TEST(PackedLayout, CtrlCPacksWhatFinishedAndResumeRunsTheRest) {
  ToolRig whole;
  ASSERT_EQ(run_in_layout(whole, "real", kPacked), 0) << read_file(whole.path("err.txt"));

  ToolRig rig;
  write_file(rig.log(), "");
  LaunchOptions opt;
  opt.args = rig.args(with(kPacked, {"--jobs", "1"}));
  opt.cwd = rig.run();
  opt.env = rig.env("delay:1");
  opt.out_path = rig.path("out.txt");
  opt.err_path = rig.path("err.txt");
  {
    Launched run(opt);
    ASSERT_TRUE(wait_until([&] { return rig.calls("blastp").size() == 3; }, 120));
    kill(run.pid(), SIGINT);
    ASSERT_EQ(run.wait(120), 130) << read_file(rig.path("err.txt"));
  }
  const std::vector<std::string> first = searched(rig);
  EXPECT_EQ(list(rig.run() + "/blastout"), std::vector<std::string>{});
  EXPECT_EQ(list(rig.run() + "/.panrbh/done/blastout"), std::vector<std::string>{});
  for (size_t b : {1, 2}) {
    EXPECT_EQ(packed_text(rig.run(), PairKind::HitTable, 0, b),
              packed_text(whole.run(), PairKind::HitTable, 0, b));
  }

  ASSERT_EQ(run_in_layout(rig, "real", with(kPacked, {"--resume"})), 0)
      << read_file(rig.path("err.txt"));
  std::vector<std::string> rest(first.begin() + 2, first.end());
  for (const char* name :
       {"BuchCc.vs.BuchSg.out", "BuchSg.vs.BuchBp.out", "BuchSg.vs.BuchCc.out"}) {
    rest.push_back(name);
  }
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(searched(rig), rest);
  for (const char* table : {"PG.tab.txt", "PG_50_70.txt"}) {
    EXPECT_EQ(read_file(rig.run() + "/" + table), read_file(whole.run() + "/" + table)) << table;
  }
}

// A pack damaged after its run: the searches whose entries no longer read whole are run again by
// --resume, the others are taken over, and the tables are those of the undamaged run.
TEST(PackedLayout, ADamagedPackIsSearchedAgainNeverRead) {
  struct Case {
    std::string name;
    // Damages the pack of BuchBp's hit tables, whose entries are against BuchCc, then BuchSg.
    std::function<std::string(const std::string& bytes, const PackReader& pack)> damage;
    std::vector<std::string> searched_again;
  };
  const std::vector<Case> cases = {
      {"cut_inside_its_last_entry",
       [](const std::string& bytes, const PackReader& pack) {
         const PackEntry& last = pack.entries().back();
         return bytes.substr(0, last.data_offset + last.stored_size / 2);
       },
       {"BuchBp.vs.BuchSg.out"}},
      {"a_byte_of_its_first_entry_changed",
       [](const std::string& bytes, const PackReader& pack) {
         std::string damaged = bytes;
         damaged[pack.entries().front().data_offset + 3] ^= 0x01;
         return damaged;
       },
       {"BuchBp.vs.BuchCc.out"}},
      {"emptied",
       [](const std::string&, const PackReader&) { return std::string(); },
       {"BuchBp.vs.BuchCc.out", "BuchBp.vs.BuchSg.out"}},
  };
  // One run folder: --resume takes over only searches of the same strain files, by their paths.
  ToolRig rig;
  ASSERT_EQ(run_in_layout(rig, "real", kPacked), 0) << read_file(rig.path("err.txt"));
  const std::string path = rig.run() + "/" + pack_path(PairKind::HitTable, "BuchBp");
  const std::string original = read_file(path);
  const std::string table = read_file(rig.run() + "/PG.tab.txt");
  const std::string regrouped = read_file(rig.run() + "/PG_50_70.txt");
  const std::optional<std::string> hits = packed_text(rig.run(), PairKind::HitTable, 0, 2);
  for (const Case& c : cases) {
    write_file(path, original);
    PackReader pack;
    ASSERT_TRUE(pack.open(path).ok()) << c.name;
    ASSERT_EQ(pack.entries().size(), 2u) << c.name;
    write_file(path, c.damage(original, pack));

    ASSERT_EQ(run_in_layout(rig, "real", with(kPacked, {"--resume"})), 0)
        << c.name << read_file(rig.path("err.txt"));
    EXPECT_EQ(searched(rig), c.searched_again) << c.name;
    EXPECT_EQ(read_file(rig.run() + "/PG.tab.txt"), table) << c.name;
    EXPECT_EQ(read_file(rig.run() + "/PG_50_70.txt"), regrouped) << c.name;
    EXPECT_EQ(packed_text(rig.run(), PairKind::HitTable, 0, 2), hits) << c.name;
  }
}

// The fast search's tables of a damaged entry are written again into the strain's pack, beside
// its other entries, which are kept as they were; the MMseqs2 steps are all taken over.
TEST(PackedLayout, TheFastSearchRewritesOnlyTheDamagedEntriesOfAPack) {
  ToolRig rig;
  const std::vector<std::string> fast = with(engines(rig)[1].options, kPacked);
  ASSERT_EQ(run_in_layout(rig, "real", fast), 0) << read_file(rig.path("err.txt"));
  const std::string path = rig.run() + "/" + pack_path(PairKind::HitTable, "BuchBp");
  const std::string original = read_file(path);
  const std::string table = read_file(rig.run() + "/PG.tab.txt");
  const std::optional<std::string> against_cc = packed_text(rig.run(), PairKind::HitTable, 0, 1);
  const std::optional<std::string> against_sg = packed_text(rig.run(), PairKind::HitTable, 0, 2);
  ASSERT_TRUE(against_cc && against_sg);
  for (const bool first : {true, false}) {
    write_file(path, original);
    PackReader pack;
    ASSERT_TRUE(pack.open(path).ok());
    ASSERT_EQ(pack.entries().size(), 2u);
    const PackEntry& entry = first ? pack.entries().front() : pack.entries().back();
    std::string damaged = original;
    damaged[entry.data_offset + 3] ^= 0x01;
    write_file(path, damaged);

    ASSERT_EQ(run_in_layout(rig, "real", with(fast, {"--resume"})), 0)
        << read_file(rig.path("err.txt"));
    const std::string err = read_file(rig.path("err.txt"));
    EXPECT_NE(err.find("  hit tables: 6 needed, 1 written, 5 reused\n"), std::string::npos)
        << first << err;
    EXPECT_EQ(packed_text(rig.run(), PairKind::HitTable, 0, 1), against_cc) << first;
    EXPECT_EQ(packed_text(rig.run(), PairKind::HitTable, 0, 2), against_sg) << first;
    EXPECT_EQ(read_file(rig.run() + "/PG.tab.txt"), table) << first;
  }
}

// Before it builds anything, a run whose per-pair layout would make more than 500,000 files
// (379 strains: 501,417) says so and names --layout packed; 378 strains (498,771) or the packed
// layout do not. The databases then hang, and the run is stopped.
TEST(PackedLayout, ARunOfTooManyPerPairFilesIsToldBeforeItsDatabases) {
  struct Case {
    size_t strains;
    std::vector<std::string> options;
    bool told;
  };
  const std::vector<Case> cases = {{379, {}, true}, {378, {}, false}, {379, kPacked, false}};
  for (const Case& c : cases) {
    ScratchDir dir;
    make_dir(dir / "in");
    make_dir(dir / "run");
    for (size_t i = 0; i < c.strains; ++i) {
      write_file(dir / ("in/s" + std::to_string(i) + ".fasta"),
                 ">p" + std::to_string(i) + "\nMKV\n");
    }
    write_script(dir / "makeblastdb",
                 "#!/bin/sh\ntouch \"" + (dir / "started") + "\"\nexec sleep 30\n");
    LaunchOptions opt;
    opt.args = c.options;
    for (const std::string& a : {dir / "in", dir / "makeblastdb", std::string("blastp"),
                                 std::string("50"), std::string("70")}) {
      opt.args.push_back(a);
    }
    opt.cwd = dir / "run";
    opt.out_path = dir / "out.txt";
    opt.err_path = dir / "err.txt";
    Launched run(opt);
    ASSERT_TRUE(wait_until([&] { return exists(dir / "started"); }, 60)) << c.strains;
    kill(run.pid(), SIGINT);
    EXPECT_EQ(run.wait(60), 130) << c.strains;
    const std::string err = read_file(dir / "err.txt");
    const std::string note = "panrbh: this run will create " +
                             std::to_string(c.strains * (c.strains - 1) * 7 / 2) +
                             " files for its " + std::to_string(c.strains) + " strains";
    EXPECT_EQ(err.find(note) != std::string::npos, c.told) << c.strains << "\n" << err;
    EXPECT_EQ(err.find("--layout packed keeps them in a few files per strain") != std::string::npos,
              c.told)
        << err;
  }
}

}  // namespace
}  // namespace panrbh::testing
