// The command line as the parser reads it: each option in each of its forms, the values it takes
// and refuses, and what stands where options and positional arguments meet.
#include "run/cli.h"

#include <gtest/gtest.h>

#include <functional>

#include "run/option_table.h"

namespace panrbh {
namespace {

std::vector<std::string> with_arguments(std::vector<std::string> options) {
  std::vector<std::string> argv = {"panrbh"};
  argv.insert(argv.end(), options.begin(), options.end());
  for (const char* a : {"in", "mk", "bp", "50", "70"}) argv.emplace_back(a);
  return argv;
}

TEST(CommandLineParse, EachOptionInEachOfItsFormsSetsWhatItSays) {
  struct Case {
    std::vector<std::string> options;
    std::function<bool(const Options&)> holds;
  };
  const std::vector<Case> cases = {
      {{"--jobs", "7"}, [](const Options& o) { return o.jobs == 7 && o.jobs_given; }},
      {{"--jobs=256"}, [](const Options& o) { return o.jobs == 256 && o.jobs_given; }},
      {{}, [](const Options& o) { return o.jobs == 3 && !o.jobs_given; }},
      {{"--search", "mmseqs2"}, [](const Options& o) { return o.search == SearchEngine::Mmseqs2; }},
      {{"--search=mmseqs2", "--search=blastp"},
       [](const Options& o) { return o.search == SearchEngine::Blastp; }},
      {{"--mmseqs", "/opt/mm"}, [](const Options& o) { return o.mmseqs == "/opt/mm"; }},
      // A value that looks like an option is the value.
      {{"--mmseqs", "--quiet"}, [](const Options& o) { return o.mmseqs == "--quiet" && !o.quiet; }},
      {{"--mafft=/x/mafft", "--fasttree", "ft"},
       [](const Options& o) { return o.mafft == "/x/mafft" && o.fasttree == "ft"; }},
      {{"--executor", "slurm", "--sbatch-arg", "-p", "--sbatch-arg=", "--sbatch-arg=--time=1"},
       [](const Options& o) {
         return o.executor == ExecutorKind::Slurm &&
                o.sbatch_args == std::vector<std::string>{"-p", "", "--time=1"};
       }},
      {{"--executor=local"}, [](const Options& o) { return o.executor == ExecutorKind::Local; }},
      {{"--progress"}, [](const Options& o) { return o.progress_seconds == 60; }},
      {{"--progress=5"}, [](const Options& o) { return o.progress_seconds == 5; }},
      {{"--resume", "--quiet", "--no-extras", "--core-tree"},
       [](const Options& o) { return o.resume && o.quiet && o.no_extras && o.core_tree; }},
      {{},
       [](const Options& o) {
         return !o.resume && !o.quiet && !o.no_extras && !o.core_tree && o.progress_seconds == 0;
       }},
  };
  for (const Case& c : cases) {
    CommandLine cl = parse_command_line(with_arguments(c.options));
    const auto* run = std::get_if<RunRequest>(&cl);
    ASSERT_NE(run, nullptr) << c.options.front();
    EXPECT_TRUE(c.holds(run->options)) << ::testing::PrintToString(c.options);
    EXPECT_EQ(run->options.input, "in");
    EXPECT_EQ(run->options.coverage_text, "70");
  }
}

TEST(CommandLineParse, RefusesAValueOrAFormAnOptionDoesNotTake) {
  struct Case {
    std::vector<std::string> argv;  // after "panrbh"
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"in", "mk", "bp", "50", "70", "--jobs"}, "--jobs needs a number from 1 to 256"},
      {{"--jobs=", "in", "mk", "bp", "50", "70"},
       "--jobs must be a whole number from 1 to 256, not \"\""},
      {{"--jobs", "257", "in", "mk", "bp", "50", "70"},
       "--jobs must be a whole number from 1 to 256, not \"257\""},
      {{"in", "mk", "bp", "50", "70", "--search"}, "--search needs blastp or mmseqs2"},
      {{"--search=", "in", "mk", "bp", "50", "70"}, "--search takes blastp or mmseqs2, not \"\""},
      // A choice is a whole word.
      {{"--search=blast", "in", "mk", "bp", "50", "70"},
       "--search takes blastp or mmseqs2, not \"blast\""},
      {{"--executor", "Slurm", "in", "mk", "bp", "50", "70"},
       "--executor takes local or slurm, not \"Slurm\""},
      {{"in", "mk", "bp", "50", "70", "--executor"}, "--executor needs local or slurm"},
      {{"--mmseqs", "", "in", "mk", "bp", "50", "70"}, "--mmseqs needs the path of MMseqs2"},
      {{"--fasttree", "", "in", "mk", "bp", "50", "70"},
       "--fasttree needs the path of the program"},
      {{"in", "mk", "bp", "50", "70", "--sbatch-arg"}, "--sbatch-arg needs an argument for sbatch"},
      {{"--progress=x", "in", "mk", "bp", "50", "70"},
       "--progress=N takes a number of seconds from 1 to 86400, not \"x\""},
      {{"--progress=86401", "in", "mk", "bp", "50", "70"},
       "--progress=N takes a number of seconds from 1 to 86400, not \"86401\""},
      // An option without a value takes none after '=', nor does the task option.
      {{"--resume=yes", "in", "mk", "bp", "50", "70"}, "unknown option \"--resume=yes\""},
      {{"--help=x", "in", "mk", "bp", "50", "70"}, "unknown option \"--help=x\""},
      {{"in", "--slurm-task=d", "mk", "bp", "50", "70"}, "unknown option \"--slurm-task=d\""},
      {{"in", "--slurm-task", "d", "mk", "bp", "50", "70"},
       "--slurm-task must come first and alone"},
      {{"--slurm-task", "d", "e"}, "--slurm-task takes one folder and nothing else"},
      // A name is taken whole: no abbreviation, no name that merely begins like one.
      {{"--job=2", "in", "mk", "bp", "50", "70"}, "unknown option \"--job=2\""},
      {{"--jobsx", "in", "mk", "bp", "50", "70"}, "unknown option \"--jobsx\""},
      // Left to right: the first fault is the one told.
      {{"--jobs=0", "--help", "in", "mk", "bp", "50", "70"},
       "--jobs must be a whole number from 1 to 256, not \"0\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"panrbh"};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    CommandLine cl = parse_command_line(argv);
    const auto* bad = std::get_if<BadArguments>(&cl);
    ASSERT_NE(bad, nullptr) << ::testing::PrintToString(c.argv);
    EXPECT_EQ(bad->message, c.message);
  }
}

TEST(CommandLineParse, WhereOptionsEndAndPositionalArgumentsBegin) {
  // "--progress" takes its value only after '=': a separate number is the first argument.
  CommandLine cl = parse_command_line({"panrbh", "--progress", "5", "mk", "bp", "50", "70"});
  ASSERT_TRUE(std::holds_alternative<RunRequest>(cl));
  EXPECT_EQ(std::get<RunRequest>(cl).options.input, "5");
  EXPECT_EQ(std::get<RunRequest>(cl).options.progress_seconds, 60);
  // After "--" every argument is positional, options and "--" included.
  cl = parse_command_line({"panrbh", "--", "--jobs", "mk", "--", "50", "70", "--quiet"});
  ASSERT_TRUE(std::holds_alternative<RunRequest>(cl));
  const RunRequest& run = std::get<RunRequest>(cl);
  EXPECT_EQ(run.options.input, "--jobs");
  EXPECT_EQ(run.options.blastp, "--");
  EXPECT_FALSE(run.options.quiet);
  EXPECT_EQ(run.ignored, std::vector<std::string>{"--quiet"});
  // A lone "-" and a short name other than -h are positional.
  cl = parse_command_line({"panrbh", "-", "-j", "bp", "50", "70"});
  ASSERT_TRUE(std::holds_alternative<RunRequest>(cl));
  EXPECT_EQ(std::get<RunRequest>(cl).options.makeblastdb, "-j");
  // Help and version end the reading wherever they stand.
  for (const char* ask : {"--help", "-h"}) {
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse_command_line({"panrbh", "in", ask, "--x"})));
  }
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse_command_line({"panrbh", "--version"})));
}

// An option added to the table says what a missing or refused value should have been.
TEST(CommandLineParse, EveryOptionThatTakesAValueSaysWhatItShouldBe) {
  for (const OptionEntry& entry : option_table()) {
    const bool choices = entry.value.find('|') != std::string_view::npos;
    if (entry.kind == OptionEntry::Kind::Value) {
      EXPECT_TRUE(choices || !entry.needs.empty()) << entry.name;
    }
    if (entry.kind == OptionEntry::Kind::OptionalValue) {
      EXPECT_FALSE(entry.must.empty()) << entry.name;
      EXPECT_EQ(entry.value.substr(0, 2), "[=") << entry.name;
    }
    const bool sets = entry.kind == OptionEntry::Kind::Flag ||
                      entry.kind == OptionEntry::Kind::Value ||
                      entry.kind == OptionEntry::Kind::OptionalValue;
    EXPECT_EQ(entry.apply != nullptr, sets) << entry.name;
    EXPECT_FALSE(entry.help.empty()) << entry.name;
  }
}

}  // namespace
}  // namespace panrbh
