// The command line: options anywhere, then the five positional arguments.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "core/run_plan.h"

namespace panrbh {

// What the command line asks for.
struct RunRequest {
  Options options;
  // Positional arguments after the fifth, which a run does not use.
  std::vector<std::string> ignored;
};
// panrbh started by a Slurm array task of its own run: run the task's bundle of tool jobs.
struct TaskRequest {
  std::string task_dir;
};
struct ShowHelp {};
struct ShowVersion {};
struct TooFewArguments {};
struct BadArguments {
  std::string message;  // one line naming the argument and its text
};
using CommandLine =
    std::variant<RunRequest, TaskRequest, ShowHelp, ShowVersion, TooFewArguments, BadArguments>;

CommandLine parse_command_line(const std::vector<std::string>& argv);

std::string usage_text();

// Exit statuses.
inline constexpr int kExitClean = 0;
inline constexpr int kExitFailures = 1;  // the run printed failure lines, or ended early
inline constexpr int kExitUsage = 2;     // bad command line or refused input; nothing created

}  // namespace panrbh
