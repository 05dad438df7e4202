// The command line's texts on standard error.
#include "core/notes.h"
#include "core/notes_parts.h"

namespace panrbh::notes {

using parts::quoted;
using parts::str;

// The order of the placeholders fixes the numbers used in other texts: identity is argument 4 and
// coverage is argument 5.
std::string usage_line() {
  return "usage: panrbh [options] <fasta-folder> <makeblastdb> <blastp> <identity> <coverage>";
}

// Built on usage_line, so that a change to the arguments shows in both texts.
std::string usage_hint() {
  return usage_line() + "  (panrbh --help for more)";
}

std::string option_needs(std::string_view option, std::string_view what) {
  return str(option) + " needs " + str(what);
}

// The pieces are joined by a blank and a comma, so should must have neither a leading blank nor
// closing punctuation.
std::string option_refuses(std::string_view option, std::string_view should,
                           std::string_view value) {
  return str(option) + " " + str(should) + ", not " + quoted(value);
}

std::string unknown_option(std::string_view arg) {
  return "unknown option " + quoted(arg);
}

std::string task_option_alone() {
  return "--slurm-task takes one folder and nothing else";
}

std::string task_option_first() {
  return "--slurm-task must come first and alone";
}

std::string sbatch_arg_needs_slurm() {
  return "--sbatch-arg needs --executor slurm";
}

// argument is printed as passed, counted from 1: "coverage", 5 and "abc" give: coverage threshold
// (argument 5) must be a number from 0 to 100, not "abc".
std::string threshold_refused(std::string_view which, int argument, std::string_view text) {
  return str(which) + " threshold (argument " + std::to_string(argument) +
         ") must be a number from 0 to 100, not " + quoted(text);
}

// The thresholds enter the file name as typed, so a shorter spelling of the same number can be
// enough.
std::string thresholds_too_long(size_t name_size, size_t max_size) {
  return "identity and coverage thresholds (arguments 4 and 5) as typed make the regrouped "
         "table's name " +
         std::to_string(name_size) + " bytes long, more than a file name takes (" +
         std::to_string(max_size) + "); write them shorter";
}

std::string ignored_arguments(std::string_view arguments) {
  return "ignoring the arguments after the fifth: " + str(arguments) +
         " (options go before the five arguments)";
}

}  // namespace panrbh::notes
