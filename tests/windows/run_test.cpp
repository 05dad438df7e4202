// Whole runs of panrbh.exe with the stand-ins for makeblastdb.exe and blastp.exe, in folders
// whose names hold blanks, non-ASCII letters and cmd.exe's special characters.
//
// The main case compares with the Linux build: scripts/test-windows.sh runs the Linux panrbh with
// the real BLAST+ tools on a small input and hands over, in the folder that
// %PANRBH_WINDOWS_REFERENCE% names, the input (in\), the hit tables the Linux run made (hits\,
// which blastp.exe serves here) and the Linux run folder (linux\, without db and .panrbh, with
// the run's standard output in stdout.txt). Every table, filter file and extra output of the
// Windows run must equal the Linux one byte for byte, and so must its standard output.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/layout.h"
#include "core/messages.h"
#include "win_support.h"

namespace panrbh {
namespace {

using namespace wintest;

// The thresholds scripts/test-windows.sh gives the Linux run.
const std::vector<std::string> kThresholds = {"50", "70"};

std::string variable(const wchar_t* name) {
  std::wstring value(32767, L'\0');
  DWORD n = GetEnvironmentVariableW(name, value.data(), 32767);
  value.resize(n);
  return utf8_path(value);
}

// Every file under root by its relative path (with \), less the top-level names in left_out.
std::map<std::string, std::string> files_under(const fs::path& root,
                                               const std::vector<std::string>& left_out) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = utf8_path(fs::relative(it->path(), root));
    if (it.depth() == 0 && std::find(left_out.begin(), left_out.end(), rel) != left_out.end()) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files[rel] = read_file(it->path());
  }
  return files;
}

std::vector<std::string> keys(const std::map<std::string, std::string>& files) {
  std::vector<std::string> out;
  for (const auto& [name, content] : files) out.push_back(name);
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    lines.push_back(text.substr(pos, lf - pos));
    pos = lf == std::string::npos ? text.size() : lf + 1;
  }
  return lines;
}

// A scratch folder with an input folder, the stand-in tools in a folder of an awkward name, and
// a run folder; runs panrbh.exe there.
class RunRig {
 public:
  RunRig() {
    fs::create_directories(input_);
    fs::create_directories(run_);
    fs::create_directories(tools_);
    fs::copy_file(own_folder() / L"makeblastdb.exe", tools_ / L"makeblastdb.exe");
    fs::copy_file(own_folder() / L"blastp.exe", tools_ / L"blastp.exe");
  }

  void strain(const std::string& entry, const std::string& fasta) const {
    std::ofstream(input_ / from_utf8(entry), std::ios::binary) << fasta;
  }
  const fs::path& input() const { return input_; }
  const fs::path& run() const { return run_; }
  fs::path path(const std::string& name) const { return scratch_.path() / from_utf8(name); }
  std::string makeblastdb() const { return utf8_path(tools_ / L"makeblastdb.exe"); }
  std::string blastp() const { return utf8_path(tools_ / L"blastp.exe"); }

  // The five arguments after the options.
  std::vector<std::string> args(const std::vector<std::string>& options = {}) const {
    std::vector<std::string> a = options;
    for (const std::string& s : {utf8_path(input_), makeblastdb(), blastp()}) a.push_back(s);
    a.insert(a.end(), kThresholds.begin(), kThresholds.end());
    return a;
  }
  Program::Options launch(const std::vector<std::string>& args, const std::string& name) const {
    return {own_folder() / L"panrbh.exe", args, run_, path(name + ".out"), path(name + ".err")};
  }
  // Runs panrbh.exe to its end; its exit status.
  DWORD run_panrbh(const std::vector<std::string>& args, const std::string& name) const {
    Program p(launch(args, name));
    EXPECT_EQ(p.start_error(), "");
    return p.wait();
  }
  std::string output(const std::string& name) const { return read_file(path(name)); }

  // The tool calls logged since the last call, sorted (tools run three at a time).
  std::vector<std::string> calls() const {
    std::vector<std::string> lines = lines_of(read_file(log_));
    std::error_code ignored;
    fs::remove(log_, ignored);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

 private:
  Scratch scratch_;
  // Letters outside the ANSI code page too: panrbh.exe reads its arguments in UTF-16.
  fs::path input_ = scratch_.path() / from_utf8("in \xC3\xA9 \xE4\xB8\xAD & 100% (x)");
  fs::path run_ = scratch_.path() / from_utf8("run ^ \xE4\xB8\xAD!");
  fs::path tools_ = scratch_.path() / from_utf8("NCBI\\blast-2.16.0+ & co 100% (x86)\\bin");
  fs::path log_ = scratch_.path() / L"tools.log";
  ScopedVariable log_variable_{L"PANRBH_TOOL_LOG", log_.native()};
};

// The calls a whole run makes, in the run folder's own relative paths with \: each strain file
// reaches makeblastdb through a link of a plain name (the input folder's name holds blanks),
// and each output is written under .panrbh\partial first.
std::vector<std::string> expected_calls(const std::string& input,
                                        const std::vector<std::string>& entries) {
  std::vector<std::string> calls;
  for (const std::string& entry : entries) {
    const std::string db = blast_name(strain_name(entry));
    calls.push_back("makeblastdb\t-in\t.panrbh\\partial\\db." + db +
                    ".fasta\t-dbtype\tprot\t-out\t" + ".panrbh\\partial\\db." + db + "\\" + db);
  }
  for (const std::string& query : entries) {
    for (const std::string& subject : entries) {
      if (query == subject) continue;
      calls.push_back("blastp\t-db\tdb\\" + blast_name(strain_name(subject)) + "\t-query\t" +
                      input + "\\" + query + "\t-out\t.panrbh\\partial\\" +
                      hit_table_name(strain_name(query), strain_name(subject)) +
                      "\t-outfmt\t6\t-evalue\t1e-3");
    }
  }
  std::sort(calls.begin(), calls.end());
  return calls;
}

void expect_same_files(const std::map<std::string, std::string>& linux_files,
                       const std::map<std::string, std::string>& windows_files) {
  ASSERT_EQ(keys(windows_files), keys(linux_files));
  for (const auto& [name, content] : linux_files) {
    EXPECT_TRUE(windows_files.at(name) == content) << name << " differs from the Linux build's";
  }
}

TEST(WindowsRun, GivesTheLinuxBuildsOutputsByteForByteAndResumesWithoutTools) {
  const std::string reference = variable(L"PANRBH_WINDOWS_REFERENCE");
  ASSERT_FALSE(reference.empty())
      << "PANRBH_WINDOWS_REFERENCE is not set: run the Windows tests with scripts/test-windows.sh";
  const fs::path ref = from_utf8(reference);
  RunRig rig;
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(ref / L"in")) {
    fs::copy_file(entry.path(), rig.input() / entry.path().filename());
    entries.push_back(utf8_path(entry.path().filename()));
  }
  std::sort(entries.begin(), entries.end());
  ASSERT_GE(entries.size(), 3u);
  ScopedVariable hits(L"PANRBH_FAKE_HITS", (ref / L"hits").native());

  // The run's page tells how long each stage took on this machine, so it is left out; every
  // table and figure it shows is compared on its own.
  const std::map<std::string, std::string> linux_files =
      files_under(ref / L"linux", {"stdout.txt", "stderr.txt", "report.html"});
  const std::string linux_stdout = read_file(ref / L"linux" / L"stdout.txt");
  ASSERT_NE(linux_files.count("PG.tab.txt"), 0u);
  ASSERT_NE(linux_files.count("PG_" + kThresholds[0] + "_" + kThresholds[1] + ".txt"), 0u);
  ASSERT_NE(linux_files.count("filter2\\" +
                              pairing_file_name(strain_name(entries[0]), strain_name(entries[1]))),
            0u);

  EXPECT_EQ(rig.run_panrbh(rig.args(), "first"), 0u) << rig.output("first.err");
  EXPECT_EQ(rig.output("first.out"), linux_stdout);
  EXPECT_EQ(rig.calls(), expected_calls(utf8_path(rig.input()), entries));
  expect_same_files(linux_files, files_under(rig.run(), {"db", ".panrbh", "report.html"}));

  // Again with --resume: every database and hit table is reused, so no tool runs, and the
  // outputs are made again the same.
  EXPECT_EQ(rig.run_panrbh(rig.args({"--resume"}), "again"), 0u) << rig.output("again.err");
  EXPECT_EQ(rig.output("again.out"), linux_stdout);
  EXPECT_EQ(rig.calls(), std::vector<std::string>{});
  const size_t searches = entries.size() * (entries.size() - 1);
  EXPECT_NE(rig.output("again.err").find(std::to_string(searches) + " reused"), std::string::npos)
      << rig.output("again.err");
  expect_same_files(linux_files, files_under(rig.run(), {"db", ".panrbh", "report.html"}));
}

// A failed tool gives its failure line ("Error: exit status N") on standard output, as the
// stand-ins of the Linux tests give on Linux; a tool that cmd.exe cannot find gives cmd.exe's
// status 9009. A search against a database that was not built is not run, and says so.
TEST(WindowsRun, ReportsFailedToolsByTheirExitStatus) {
  struct Case {
    std::string label;
    bool missing_makeblastdb;
    std::vector<std::string> failure_lines;
  };
  const std::vector<Case> cases = {
      {"a database build fails",
       false,
       {"Error: exit status 1", "Error: database db\\A was not built in this run"}},
      {"makeblastdb is missing",
       true,
       {"Error: exit status 9009", "Error: exit status 9009",
        "Error: database db\\B%20\xC3\xA9 was not built in this run",
        "Error: database db\\A was not built in this run"}},
  };
  for (const Case& c : cases) {
    RunRig rig;
    rig.strain("A.fasta", ">fail_makeblastdb\nMK\n");
    rig.strain("B \xC3\xA9.fasta", ">b1\nMK\n");
    std::vector<std::string> args = rig.args({"--quiet"});
    if (c.missing_makeblastdb) args[2] = utf8_path(rig.path("no such tool\\makeblastdb.exe"));
    EXPECT_EQ(rig.run_panrbh(args, "run"), 1u) << c.label << "\n" << rig.output("run.err");
    std::vector<std::string> failures;
    for (const std::string& line : lines_of(rig.output("run.out"))) {
      if (line.find("Err") != std::string::npos) failures.push_back(line);
    }
    ASSERT_EQ(failures.size(), c.failure_lines.size()) << c.label << "\n" << rig.output("run.out");
    for (size_t i = 0; i < failures.size(); ++i) {
      EXPECT_EQ(failures[i].rfind(c.failure_lines[i], 0), 0u) << c.label << ": " << failures[i];
    }
    const std::vector<std::string> out = lines_of(rig.output("run.out"));
    EXPECT_EQ(rig.output("run.out").rfind(kBanner, 0), 0u) << c.label;
    EXPECT_EQ(out.back(), "main over") << c.label;
    EXPECT_NE(rig.output("run.err").find("panrbh: database A failed: exit status"),
              std::string::npos)
        << c.label << "\n"
        << rig.output("run.err");
  }
}

// Three strains whose searches hang (three at a time), so that only an interruption or a kill
// ends the run.
void hanging_strains(const RunRig& rig) {
  rig.strain("A.fasta", ">a1\nMK\n");
  rig.strain("B.fasta", ">b1\nMK\n");
  rig.strain("C \xC3\xA9.fasta", ">c1\nMK\n");
}

// Run by CtrlCStopsTheRunAndEveryTool in a console of its own: starts panrbh.exe in that console
// (the rig's folder in PANRBH_HELPER_DIR, the run folder and the arguments in helper.txt there),
// waits until three searches hang, and presses Ctrl-C.
BOOL WINAPI stay_on_ctrl_c(DWORD) {
  return TRUE;
}

TEST(WindowsRunHelper, DISABLED_PressesCtrlC) {
  const fs::path dir = from_utf8(variable(L"PANRBH_HELPER_DIR"));
  ASSERT_FALSE(dir.empty());
  // The helper shares the console with the run and stays to see its end.
  SetConsoleCtrlHandler(stay_on_ctrl_c, TRUE);
  // The run folder, then the arguments, a line each.
  std::vector<std::string> lines = lines_of(read_file(dir / L"helper.txt"));
  ASSERT_FALSE(lines.empty());
  const fs::path run_folder = from_utf8(lines.front());
  lines.erase(lines.begin());
  Program run(
      {own_folder() / L"panrbh.exe", lines, run_folder, dir / L"run.out", dir / L"run.err"});
  ASSERT_EQ(run.start_error(), "");
  const std::vector<DWORD> tools = wait_for_hanging_tools(dir / L"pids", 3);
  ASSERT_EQ(tools.size(), 3u) << read_file(dir / L"run.err");
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  EXPECT_EQ(run.wait(), 130u) << read_file(dir / L"run.err");
  for (DWORD pid : tools) EXPECT_TRUE(process_ends(pid)) << "tool " << pid << " outlived the run";
}

TEST(WindowsRun, CtrlCStopsTheRunAndEveryTool) {
  RunRig rig;
  hanging_strains(rig);
  fs::create_directories(rig.path("pids"));
  ScopedVariable hang(L"PANRBH_FAKE_HANG", rig.path("pids").native());
  ScopedVariable dir(L"PANRBH_HELPER_DIR", rig.path("").native());
  {
    std::ofstream helper_lines(rig.path("helper.txt"), std::ios::binary);
    helper_lines << utf8_path(rig.run()) << "\n";
    for (const std::string& a : rig.args()) helper_lines << a << "\n";
  }
  const fs::path log = rig.path("helper.log");
  Program helper(
      {own_folder() / L"panrbh_windows_tests.exe",
       {"--gtest_also_run_disabled_tests", "--gtest_filter=WindowsRunHelper.DISABLED_PressesCtrlC"},
       {},
       log,
       log,
       CREATE_NEW_CONSOLE});
  ASSERT_EQ(helper.start_error(), "");
  EXPECT_EQ(helper.wait(), 0u) << read_file(log);

  const std::string err = rig.output("run.err");
  EXPECT_NE(err.find("panrbh: interrupted by Ctrl-C during the search stage"), std::string::npos)
      << err;
  EXPECT_NE(err.find("run: interrupted by Ctrl-C, exit status 130"), std::string::npos) << err;
  // What the stopped searches were writing is gone; the finished databases stay for --resume.
  EXPECT_EQ(names_in(rig.run() / L".panrbh" / L"partial"), std::vector<std::string>{});
  EXPECT_EQ(names_in(rig.run() / L"blastout"), std::vector<std::string>{});
  EXPECT_NE(read_file(rig.run() / L"db" / L"A.pin"), "");
  const std::vector<std::string> out = lines_of(rig.output("run.out"));
  EXPECT_EQ(out.back(), kMsgSearch) << "the run stops in the search stage";
}

// A run that is killed outright (no handler runs) leaves no tool running: the system closes the
// tools' job objects with the run. A second run in the same folder meanwhile is refused and
// names the first.
TEST(WindowsRun, AKilledRunLeavesNoToolAndTheFolderIsOneRunAtATime) {
  RunRig rig;
  hanging_strains(rig);
  fs::create_directories(rig.path("pids"));
  ScopedVariable hang(L"PANRBH_FAKE_HANG", rig.path("pids").native());
  Program first(rig.launch(rig.args(), "first"));
  ASSERT_EQ(first.start_error(), "");
  const std::vector<DWORD> tools = wait_for_hanging_tools(rig.path("pids"), 3);
  ASSERT_EQ(tools.size(), 3u) << rig.output("first.err");

  EXPECT_EQ(rig.run_panrbh(rig.args(), "second"), 2u);
  EXPECT_NE(rig.output("second.err")
                .find("another panrbh run is using this folder (pid " +
                      std::to_string(first.pid()) + ")"),
            std::string::npos)
      << rig.output("second.err");
  EXPECT_EQ(rig.output("second.out"), "");

  first.kill();
  for (DWORD pid : tools) EXPECT_TRUE(process_ends(pid)) << "tool " << pid << " outlived the run";
}

}  // namespace
}  // namespace panrbh
