#include "run/cli.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "core/layout.h"
#include "core/notes.h"
#include "core/numbers.h"
#include "exec/slurm_task.h"
#include "run/option_table.h"

namespace panrbh {

namespace {

using Kind = OptionEntry::Kind;

// The entry the argument names, and the value it gives after '='; none for a positional argument.
const OptionEntry* find_option(const std::string& arg, std::optional<std::string>& value) {
  for (const OptionEntry& entry : option_table()) {
    if (arg == entry.name || (entry.kind == Kind::Help && arg == "-h")) return &entry;
    const size_t n = entry.name.size();
    if ((entry.kind == Kind::Value || entry.kind == Kind::OptionalValue) && arg.size() > n &&
        arg.compare(0, n, entry.name) == 0 && arg[n] == '=') {
      value = arg.substr(n + 1);
      return &entry;
    }
  }
  return nullptr;
}

// The words of a value written a|b, as "a or b"; empty when the value is no such list.
std::string choices(const OptionEntry& entry) {
  if (entry.value.find('|') == std::string_view::npos) return {};
  std::string out;
  for (char c : entry.value) {
    if (c == '|') {
      out += " or ";
    } else {
      out += c;
    }
  }
  return out;
}

bool is_choice(const OptionEntry& entry, std::string_view value) {
  std::string_view rest = entry.value;
  while (true) {
    const size_t bar = rest.find('|');
    if (rest.substr(0, bar) == value) return true;
    if (bar == std::string_view::npos) return false;
    rest.remove_prefix(bar + 1);
  }
}

// An option given without the value it needs, or with an empty one where it takes none.
std::string missing_value(const OptionEntry& entry) {
  const std::string list = choices(entry);
  return notes::option_needs(entry.name, list.empty() ? entry.needs : list);
}

// A value that the option refuses.
std::string refused_value(const OptionEntry& entry, const std::string& value) {
  if (const std::string list = choices(entry); !list.empty()) {
    return notes::option_refuses(entry.name, "takes " + list, value);
  }
  if (entry.must.empty()) return missing_value(entry);
  // An optional value is named as it is written with its option: "--progress=N".
  std::string name(entry.name);
  if (entry.kind == Kind::OptionalValue) name += entry.value.substr(1, entry.value.size() - 2);
  return notes::option_refuses(name, entry.must, value);
}

// Thresholds are percentages: a finite decimal number from 0 to 100, written whole.
std::optional<double> threshold(const std::string& text) {
  auto parsed = parse_double(text);
  if (!parsed || !std::isfinite(*parsed) || *parsed < 0 || *parsed > 100) return std::nullopt;
  return parsed;
}

}  // namespace

// The man page (made at build time) and the bash completion (at each Tab) read this text, whose
// "Options:" section is written from the option table (run/option_table.h):
// - a short unindented line ending in ':' ("Options:") is a section heading;
// - an indented line that starts with an option or an argument name is an entry; its description
//   begins after two or more blanks, or in the column where the others' begin; deeper indented
//   lines continue it;
// - an option's fixed values are written a|b ("--mode a|b"), a value that is a folder DIR or
//   FOLDER, a file FILE, a program or file PATH; an argument whose description begins with
//   "folder", "file" or "path" is completed with names of that kind, any other with nothing.
std::string usage_text() {
  return notes::usage_line() +
         "\n\npanrbh " PANRBH_VERSION
         R"( builds a pan-genome table of reciprocal best BLAST hits.

The working directory is the run folder: panrbh makes db/, blastout/, filter1/ and filter2/
in it and writes PG.tab.txt and PG_<identity>_<coverage>.txt there. From the regrouped table
it also writes gene_presence_absence.csv, gene_presence_absence.Rtab, summary_statistics.txt,
pangenome_frequency.svg, pangenome_accumulation.svg and pan_genome_reference.fa, unless
--no-extras is given.

Arguments:
  fasta-folder   folder of protein FASTA files, one per strain (A.fasta gives strain A)
  makeblastdb    path of NCBI BLAST+ makeblastdb (a bare name is looked up on PATH)
  blastp         path of NCBI BLAST+ blastp
  identity       least percent identity of a kept best hit, 0 to 100
  coverage       least share of the query covered by the alignment, in percent, 0 to 100

Options:
)" + options_help() +
         R"(
Exit status: 0 clean run; 1 the run printed failure lines or ended early; 2 bad command line
or refused input, or another run uses the folder (nothing was created); 130, 143 or 129
stopped by Ctrl-C (SIGINT), SIGTERM or SIGHUP.
)";
}

CommandLine parse_command_line(const std::vector<std::string>& argv) {
  // A task of a Slurm run is started as "panrbh --slurm-task DIR" and nothing else.
  if (argv.size() >= 2 && argv[1] == kTaskOption) {
    if (argv.size() != 3) return BadArguments{notes::task_option_alone()};
    return TaskRequest{argv[2]};
  }
  Options options;
  std::vector<std::string> positional;
  bool options_done = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (options_done) {
      positional.push_back(a);
      continue;
    }
    std::optional<std::string> value;  // given after '='
    const OptionEntry* entry = find_option(a, value);
    if (entry == nullptr) {
      if (a.size() > 2 && a.rfind("--", 0) == 0) {
        return BadArguments{notes::unknown_option(a)};
      }
      positional.push_back(a);
      continue;
    }
    switch (entry->kind) {
      case Kind::Help:
        return ShowHelp{};
      case Kind::Version:
        return ShowVersion{};
      case Kind::EndOfOptions:
        options_done = true;
        continue;
      case Kind::Task:
        return BadArguments{notes::task_option_first()};
      case Kind::Value:
        if (!value) {
          if (i + 1 >= argv.size()) return BadArguments{missing_value(*entry)};
          value = argv[++i];
        }
        if (!choices(*entry).empty() && !is_choice(*entry, *value)) {
          return BadArguments{refused_value(*entry, *value)};
        }
        break;
      case Kind::Flag:
      case Kind::OptionalValue:
        break;
    }
    if (!entry->apply(options, value)) {
      return BadArguments{refused_value(*entry, value.value_or(std::string()))};
    }
  }
  if (positional.size() < 5) return TooFewArguments{};
  if (!options.sbatch_args.empty() && options.executor != ExecutorKind::Slurm) {
    return BadArguments{notes::sbatch_arg_needs_slurm()};
  }
  options.input = positional[0];
  options.makeblastdb = positional[1];
  options.blastp = positional[2];
  options.identity_text = positional[3];
  options.coverage_text = positional[4];
  const std::optional<double> identity = threshold(options.identity_text);
  if (!identity)
    return BadArguments{notes::threshold_refused("identity", 4, options.identity_text)};
  const std::optional<double> coverage = threshold(options.coverage_text);
  if (!coverage)
    return BadArguments{notes::threshold_refused("coverage", 5, options.coverage_text)};
  options.identity = *identity;
  options.coverage = *coverage;
  // The thresholds as typed name the regrouped table, which must fit a file name.
  if (std::string name = regrouped_table_name(options); name.size() > kMaxFileName) {
    return BadArguments{notes::thresholds_too_long(name.size(), kMaxFileName)};
  }
  return RunRequest{std::move(options),
                    std::vector<std::string>(positional.begin() + 5, positional.end())};
}

}  // namespace panrbh
