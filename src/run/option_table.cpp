/*
 * Holds the command line's options as one constant table and renders their help text from it. Each
 * entry joins the texts shown to the user with a function that stores the value in Options and
 * reports by its result whether the value was accepted. The number ranges are tested here, while
 * options that take one of several words rely on the parser having refused other words first. The
 * help is built by walking the same table, so an entry's place in it is also its place in the
 * help.
 */
#include "run/option_table.h"

#include <array>

#include "core/numbers.h"
#include "exec/slurm_task.h"

namespace panrbh {

namespace {

using Kind = OptionEntry::Kind;
using Value = std::optional<std::string_view>;

// The bounds are also spelled out in the help, needs and must texts of --jobs, which do not follow
// this constant and have to be changed with it.
constexpr int kMaxJobs = 256;
// This default and the maximum below are repeated as plain text in the --progress entry, so a new
// number belongs in both places.
constexpr int kDefaultProgressSeconds = 60;
constexpr int kMaxProgressSeconds = 86400;
// Where the descriptions begin in --help, and how they are indented under the section heading.
constexpr size_t kDescriptionColumn = 17;
constexpr size_t kEntryIndent = 2;

// A program's path, which cannot be empty.
bool set_path(std::string& path, Value value) {
  // The value is dereferenced untested, so this may serve only entries whose kind guarantees a
  // value. An empty path, as in "--kalign=", returns false and leaves the earlier path in place;
  // as these entries have no must text, the user is told what the option needs.
  if (value->empty()) return false;
  path = *value;
  return true;
}

// Each function writes only fields of its own option, so options may come in any order, and a
// repeated one overrides its earlier value, except --sbatch-arg, which collects. The functions
// capture nothing, which is what lets them convert to the plain function pointer in the entry. The
// last four entries set no function and keep a null pointer: the parser has to act on their kind
// instead of calling it.
const std::array kOptions = {
    OptionEntry{Kind::Value, "--jobs", "N",
                "run at most N tools or filters at once (1 to 256, default 3); with\n"
                "--search mmseqs2 also MMseqs2's threads (default: every core; one per task\n"
                "with --executor slurm)",
                "a number from 1 to 256", "must be a whole number from 1 to 256",
                [](Options& o, Value v) {
                  // The range is tested on the wide integer before the cast to int, so a huge
                  // number is refused rather than cut down to one that fits. 1 and 256 pass; 0,
                  // 257 and text that is no number return false with the options unchanged.
                  auto n = parse_int64(*v);
                  if (!n || *n < 1 || *n > kMaxJobs) return false;
                  o.jobs = static_cast<int>(*n);
                  // Keeps an explicit "--jobs 3" apart from the default of 3. The difference
                  // matters where leaving the option out means something else, such as every core
                  // for MMseqs2 or no cap of its own on the Slurm tasks.
                  o.jobs_given = true;
                  return true;
                }},
    OptionEntry{Kind::Value,
                "--search",
                "blastp|mmseqs2",
                "blastp (the default): blastp searches every strain against every other.\n"
                "mmseqs2: one MMseqs2 search of all strains against all, then blastp again\n"
                "for the queries whose best hit lies near the thresholds; makeblastdb and\n"
                "blastp are still needed for that. Faster (9 times less CPU time on 12\n"
                "Chlamydia proteomes, 2 times on 4 Buchnera ones), but the results differ\n"
                "slightly from blastp's: at 50/70, 0.7 % of the regrouped table's rows\n"
                "differed on Buchnera, none on Chlamydia, and 0.01 to 0.4 % of the kept\n"
                "best hits (measured with bench/mmseqs_vs_blastp.sh; see the README)",
                {},
                {},
                [](Options& o, Value v) {
                  // Any word but "mmseqs2" selects blastp here. That holds only because the parser
                  // admits just the words listed in the entry's value; a third word added there
                  // needs its own case here, or it would silently mean blastp.
                  o.search = *v == "mmseqs2" ? SearchEngine::Mmseqs2 : SearchEngine::Blastp;
                  return true;
                }},
    OptionEntry{Kind::Value,
                "--mmseqs",
                "PATH",
                "path of MMseqs2 for --search mmseqs2 (default: mmseqs, looked up on PATH)",
                "the path of MMseqs2",
                {},
                [](Options& o, Value v) { return set_path(o.mmseqs, v); }},
    OptionEntry{Kind::Flag,
                "--resume",
                {},
                "reuse the databases and hit tables that an earlier run in this folder\n"
                "finished from the same inputs and options; run only what is missing",
                {},
                {},
                [](Options& o, Value) {
                  o.resume = true;
                  return true;
                }},
    OptionEntry{Kind::Flag,
                "--quiet",
                {},
                "no progress line and no closing summary on standard error",
                {},
                {},
                [](Options& o, Value) {
                  o.quiet = true;
                  return true;
                }},
    OptionEntry{Kind::OptionalValue,
                "--progress",
                "[=N]",
                "a plain progress line every N seconds (default 60) on standard error,\n"
                "also when it is no terminal (for batch logs)",
                {},
                "takes a number of seconds from 1 to 86400",
                [](Options& o, Value v) {
                  // Stored first, so that a bare "--progress" ends with 60 seconds. A refused
                  // value returns false with this default already in place, so the options are to
                  // be used only after a true result.
                  o.progress_seconds = kDefaultProgressSeconds;
                  if (!v) return true;
                  auto n = parse_int64(*v);
                  // 86400 itself is accepted, 0 and 86401 are not; the test also makes the
                  // narrowing cast below lossless.
                  if (!n || *n < 1 || *n > kMaxProgressSeconds) return false;
                  o.progress_seconds = static_cast<int>(*n);
                  return true;
                }},
    OptionEntry{Kind::Flag,
                "--no-extras",
                {},
                "write only the two tables, none of the extra files",
                {},
                {},
                [](Options& o, Value) {
                  o.no_extras = true;
                  return true;
                }},
    OptionEntry{Kind::Value,
                "--executor",
                "local|slurm",
                "where the databases are built and the searches and alignments run: here\n"
                "(local, the default) or as job arrays of a Slurm cluster submitted with\n"
                "sbatch (slurm; the run folder and the input must be on a file system that\n"
                "the cluster's nodes share); with slurm, --jobs N caps the tasks that run at\n"
                "once (the array throttle %N), else the cluster's limits apply; with --search\n"
                "mmseqs2 the MMseqs2 search runs as tasks too, its queries cut into chunks",
                {},
                {},
                [](Options& o, Value v) {
                  // "local" is the fallback of this two-way test, which counts on the parser's
                  // word check just as --search does.
                  o.executor = *v == "slurm" ? ExecutorKind::Slurm : ExecutorKind::Local;
                  return true;
                }},
    OptionEntry{Kind::Value,
                "--layout",
                "per-pair|packed",
                "how the run folder keeps the hit tables, best hits and pairing files of\n"
                "the strain pairs: per-pair (the default) a file each in blastout/, filter1/\n"
                "and filter2/; packed, two files per strain under .panrbh/packs/, for runs\n"
                "of hundreds of strains (the same tables, a few files instead of millions)",
                {},
                {},
                [](Options& o, Value v) {
                  o.layout = *v == "packed" ? Layout::Packed : Layout::PerPair;
                  return true;
                }},
    OptionEntry{Kind::Value,
                "--sbatch-arg",
                "=ARG",
                "with --executor slurm: pass ARG to sbatch as it is (repeatable), e.g.\n"
                "--sbatch-arg=--partition=short --sbatch-arg=--time=2:00:00; sbatch's\n"
                "SBATCH_* environment variables are honoured as well",
                "an argument for sbatch",
                {},
                [](Options& o, Value v) {
                  // Arguments are appended in command line order, and each is copied into a string
                  // of its own. The text is neither split nor tested, so one option carries
                  // exactly one argument.
                  o.sbatch_args.emplace_back(*v);
                  return true;
                }},
    OptionEntry{Kind::Flag,
                "--core-tree",
                {},
                "also align the groups held by every strain (with Kalign, or MAFFT with\n"
                "--aligner mafft) and infer a tree of the strains with FastTree:\n"
                "core_gene_alignment.aln, core_gene_tree.newick and core_gene_tree.svg",
                {},
                {},
                [](Options& o, Value) {
                  o.core_tree = true;
                  return true;
                }},
    OptionEntry{Kind::Value,
                "--aligner",
                "kalign|mafft",
                "the aligner of --core-tree: kalign (the default, about 12 times faster)\n"
                "or mafft (slower; its choice of method for the size of each group);\n"
                "on the example sets both gave the same tree (see the README)",
                {},
                {},
                [](Options& o, Value v) {
                  // Only the choice is recorded: --aligner does not switch on --core-tree, and the
                  // two may be given in either order.
                  o.aligner = *v == "mafft" ? Aligner::Mafft : Aligner::Kalign;
                  return true;
                }},
    OptionEntry{Kind::Value,
                "--kalign",
                "PATH",
                "the Kalign program for --core-tree (default: kalign on PATH)",
                "the path of the program",
                {},
                [](Options& o, Value v) { return set_path(o.kalign, v); }},
    OptionEntry{Kind::Value,
                "--mafft",
                "PATH",
                "the MAFFT program for --core-tree --aligner mafft (default: mafft on PATH)",
                "the path of the program",
                {},
                [](Options& o, Value v) { return set_path(o.mafft, v); }},
    OptionEntry{Kind::Value,
                "--fasttree",
                "PATH",
                "the FastTree program for --core-tree (default: fasttree on PATH)",
                "the path of the program",
                {},
                [](Options& o, Value v) { return set_path(o.fasttree, v); }},
    OptionEntry{Kind::Help, "--help", {}, "show this text"},
    OptionEntry{Kind::Version, "--version", {}, "show the version"},
    OptionEntry{Kind::EndOfOptions, "--", {}, "end of options: every later argument is positional"},
    OptionEntry{Kind::Task, kTaskOption, "DIR",
                "internal: what each Slurm array task of a run starts; not for use by hand"},
};

}  // namespace

// The span refers to the constant array above and owns nothing; callers may keep it for as long as
// the program runs.
std::span<const OptionEntry> option_table() {
  return kOptions;
}

// A value that starts with '[' or '=' already carries its own joint, so "--sbatch-arg" and "=ARG"
// become "--sbatch-arg=ARG". The early return for an empty value also keeps front() from being
// called on an empty view.
std::string option_term(const OptionEntry& entry) {
  std::string term(entry.name);
  if (entry.value.empty()) return term;
  if (entry.value.front() != '[' && entry.value.front() != '=') term += ' ';
  return term += entry.value;
}

std::string options_help() {
  const std::string indent(kDescriptionColumn, ' ');
  std::string out;
  for (const OptionEntry& entry : kOptions) {
    // The indent counts towards the column. "  --progress[=N]" is 16 characters wide and gets a
    // single blank, while "  --fasttree PATH" is 17, which leaves no room for one, so its
    // description starts on the next line.
    const std::string term = std::string(kEntryIndent, ' ') + option_term(entry);
    out += term;
    // The description begins in its column after at least one blank, else on the next line.
    if (term.size() < kDescriptionColumn) {
      out.append(kDescriptionColumn - term.size(), ' ');
    } else {
      out += '\n' + indent;
    }
    // The indent is added after each line feed inside the text, so continuation lines stay in the
    // column. A help text must not end with a line feed itself, or a line of blanks would follow
    // it.
    for (char c : entry.help) {
      out += c;
      if (c == '\n') out += indent;
    }
    out += '\n';
  }
  return out;
}

}  // namespace panrbh
