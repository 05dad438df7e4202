// The options of the command line, one entry each. The entry is all there is of an option: the
// parser takes the option by it, and --help shows it from it (and so do the man page, made from
// --help at build time, and the bash completion, which reads --help).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/run_plan.h"

namespace panrbh {

struct OptionEntry {
  enum class Kind {
    Flag,           // --name
    Value,          // --name VALUE or --name=VALUE
    OptionalValue,  // --name, or --name=VALUE
    Help,           // shows the help text (also as -h)
    Version,        // shows the version
    EndOfOptions,   // "--": every later argument is positional
    Task,           // --slurm-task DIR: a task of a Slurm run, first and alone
  };
  Kind kind;
  std::string_view name;
  // The value as --help shows it after the name: "N" and "PATH" after a blank, "[=N]" and "=ARG"
  // as they stand. A value written a|b takes those words alone: the parser refuses any other
  // with "<name> takes a or b" and a missing one with "<name> needs a or b".
  std::string_view value;
  // The description in --help, its lines joined by '\n', without their indent.
  std::string_view help;
  // What a missing value should have been: "<name> needs <needs>".
  std::string_view needs = {};
  // What a refused value should have been: "<name> <must>, not "<value>"" (an optional value is
  // named with it: "--progress=N"). Without it, a refused value is taken for a missing one.
  std::string_view must = {};
  // Sets the options from the value (none for a flag or an optional value left out); false when
  // the value is refused.
  bool (*apply)(Options& options, std::optional<std::string_view> value) = nullptr;
};

// Every option, in the order of --help.
std::span<const OptionEntry> option_table();

// The option's name and value as --help shows them: "--jobs N", "--progress[=N]".
std::string option_term(const OptionEntry& entry);
// The "Options:" section of --help: each entry's term and description, the descriptions in one
// column (a term too wide for it stands on a line of its own).
std::string options_help();

}  // namespace panrbh
