// The command line: options anywhere, then the five positional arguments.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace panrbh {

struct Args {
  std::string input;          // 1: folder of protein FASTA files, one per strain
  std::string makeblastdb;    // 2: path of makeblastdb
  std::string blastp;         // 3: path of blastp
  std::string identity_text;  // 4, as typed (it names the regrouped table)
  std::string coverage_text;  // 5, as typed
  double identity = 0;
  double coverage = 0;
  int jobs = 3;
  bool resume = false;       // reuse databases and hit tables an earlier run finished
  bool quiet = false;        // no progress line
  int progress_seconds = 0;  // > 0: a plain progress line every so many seconds
  bool no_extras = false;    // --no-extras: write only the two tables
};

// What the command line asks for.
struct RunRequest {
  Args args;
};
struct ShowHelp {};
struct ShowVersion {};
struct TooFewArguments {};
struct BadArguments {
  std::string message;  // one line naming the argument and its text
};
using CommandLine = std::variant<RunRequest, ShowHelp, ShowVersion, TooFewArguments, BadArguments>;

CommandLine parse_command_line(const std::vector<std::string>& argv);

std::string usage_text();
inline constexpr const char* kUsageHint =
    "usage: panrbh [options] <fasta-folder> <makeblastdb> <blastp> <identity> <coverage>"
    "  (panrbh --help for more)";

// Exit statuses.
inline constexpr int kExitClean = 0;
inline constexpr int kExitFailures = 1;  // the run printed failure lines, or ended early
inline constexpr int kExitUsage = 2;     // bad command line or refused input; nothing created

}  // namespace panrbh
