#include "run/cli.h"

#include <cmath>
#include <string_view>

#include "core/numbers.h"
#include "exec/slurm_task.h"

namespace panrbh {

namespace {

constexpr int kMaxJobs = 256;
// The longest file name the common file systems take, in bytes.
constexpr size_t kMaxFileName = 255;
constexpr int kDefaultProgressSeconds = 60;

// Thresholds are percentages: a finite decimal number from 0 to 100, written whole.
bool threshold_ok(const std::string& text, double& value) {
  auto parsed = parse_double(text);
  if (!parsed || !std::isfinite(*parsed) || *parsed < 0 || *parsed > 100) return false;
  value = *parsed;
  return true;
}

}  // namespace

// The man page (made at build time) and the bash completion (at each Tab) read this text:
// - a short unindented line ending in ':' ("Options:") is a section heading;
// - an indented line that starts with an option or an argument name is an entry; its description
//   begins after two or more blanks, or in the column where the others' begin; deeper indented
//   lines continue it;
// - an option's fixed values are written a|b ("--mode a|b"), a value that is a folder DIR or
//   FOLDER, a file FILE, a program or file PATH; an argument whose description begins with
//   "folder", "file" or "path" is completed with names of that kind, any other with nothing.
std::string usage_text() {
  return std::string(kUsageHint).substr(0, std::string_view(kUsageHint).find("  (")) +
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
  --jobs N       run at most N tools or filters at once (1 to 256, default 3); with
                 --search mmseqs2 also MMseqs2's threads (default: every core)
  --search blastp|mmseqs2
                 blastp (the default): blastp searches every strain against every other.
                 mmseqs2: one MMseqs2 search of all strains against all, then blastp again
                 for the queries whose best hit lies near the thresholds; makeblastdb and
                 blastp are still needed for that. Faster (9 times less CPU time on 12
                 Chlamydia proteomes, 2 times on 4 Buchnera ones), but the results differ
                 slightly from blastp's: at 50/70, 0.7 % of the regrouped table's rows
                 differed on Buchnera, none on Chlamydia, and 0.01 to 0.4 % of the kept
                 best hits (measured with bench/mmseqs_vs_blastp.sh; see the README)
  --mmseqs PATH  path of MMseqs2 for --search mmseqs2 (default: mmseqs, looked up on PATH)
  --resume       reuse the databases and hit tables that an earlier run in this folder
                 finished from the same inputs and options; run only what is missing
  --quiet        no progress line and no closing summary on standard error
  --progress[=N] a plain progress line every N seconds (default 60) on standard error,
                 also when it is no terminal (for batch logs)
  --no-extras    write only the two tables, none of the extra files
  --executor local|slurm
                 where the databases are built and the searches run: on this machine
                 (local, the default) or as job arrays of a Slurm cluster submitted with
                 sbatch (slurm; the run folder and the input must be on a file system that
                 the cluster's nodes share); with slurm, --jobs N caps the tasks that run at
                 once (the array throttle %N), else the cluster's limits apply; not with --search mmseqs2 or --core-tree
  --sbatch-arg=ARG
                 with --executor slurm: pass ARG to sbatch as it is (repeatable), e.g.
                 --sbatch-arg=--partition=short --sbatch-arg=--time=2:00:00; sbatch's
                 SBATCH_* environment variables are honoured as well
  --core-tree    also align the groups held by every strain with MAFFT and infer a
                 tree of the strains with FastTree: core_gene_alignment.aln,
                 core_gene_tree.newick and core_gene_tree.svg
  --mafft PATH   the MAFFT program for --core-tree (default: mafft on PATH)
  --fasttree PATH
                 the FastTree program for --core-tree (default: fasttree on PATH)
  --help         show this text
  --version      show the version
  --             end of options: every later argument is positional
  --slurm-task DIR
                 internal: what each Slurm array task of a run starts; not for use by hand

Exit status: 0 clean run; 1 the run printed failure lines or ended early; 2 bad command line
or refused input, or another run uses the folder (nothing was created); 130, 143 or 129
stopped by Ctrl-C (SIGINT), SIGTERM or SIGHUP.
)";
}

CommandLine parse_command_line(const std::vector<std::string>& argv) {
  // A task of a Slurm run is started as "panrbh --slurm-task DIR" and nothing else.
  if (argv.size() >= 2 && argv[1] == kTaskOption) {
    if (argv.size() != 3) return BadArguments{"--slurm-task takes one folder and nothing else"};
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
    if (a == "--") {
      options_done = true;
      continue;
    }
    if (a == "--help" || a == "-h") return ShowHelp{};
    if (a == "--version") return ShowVersion{};
    if (a == "--no-extras") {
      options.no_extras = true;
      continue;
    }
    if (a == "--jobs" || a.rfind("--jobs=", 0) == 0) {
      std::string value;
      if (a == "--jobs") {
        if (i + 1 >= argv.size()) return BadArguments{"--jobs needs a number from 1 to 256"};
        value = argv[++i];
      } else {
        value = a.substr(7);
      }
      auto n = parse_int64(value);
      if (!n || *n < 1 || *n > kMaxJobs) {
        return BadArguments{"--jobs must be a whole number from 1 to 256, not \"" + value + "\""};
      }
      options.jobs = static_cast<int>(*n);
      options.jobs_given = true;
      continue;
    }
    if (a == "--search" || a.rfind("--search=", 0) == 0) {
      std::string value;
      if (a == "--search") {
        if (i + 1 >= argv.size()) return BadArguments{"--search needs blastp or mmseqs2"};
        value = argv[++i];
      } else {
        value = a.substr(9);
      }
      if (value == "blastp") {
        options.search = SearchEngine::Blastp;
      } else if (value == "mmseqs2") {
        options.search = SearchEngine::Mmseqs2;
      } else {
        return BadArguments{"--search takes blastp or mmseqs2, not \"" + value + "\""};
      }
      continue;
    }
    if (a == "--mmseqs" || a.rfind("--mmseqs=", 0) == 0) {
      if (a == "--mmseqs") {
        if (i + 1 >= argv.size()) return BadArguments{"--mmseqs needs the path of MMseqs2"};
        options.mmseqs = argv[++i];
      } else {
        options.mmseqs = a.substr(9);
      }
      if (options.mmseqs.empty()) return BadArguments{"--mmseqs needs the path of MMseqs2"};
      continue;
    }
    if (a == "--executor" || a.rfind("--executor=", 0) == 0) {
      std::string value;
      if (a == "--executor") {
        if (i + 1 >= argv.size()) return BadArguments{"--executor needs local or slurm"};
        value = argv[++i];
      } else {
        value = a.substr(11);
      }
      if (value == "local") {
        options.executor = ExecutorKind::Local;
      } else if (value == "slurm") {
        options.executor = ExecutorKind::Slurm;
      } else {
        return BadArguments{"--executor takes local or slurm, not \"" + value + "\""};
      }
      continue;
    }
    if (a == "--sbatch-arg" || a.rfind("--sbatch-arg=", 0) == 0) {
      if (a == "--sbatch-arg") {
        if (i + 1 >= argv.size()) return BadArguments{"--sbatch-arg needs an argument for sbatch"};
        options.sbatch_args.push_back(argv[++i]);
      } else {
        options.sbatch_args.push_back(a.substr(13));
      }
      continue;
    }
    if (a == kTaskOption) return BadArguments{"--slurm-task must come first and alone"};
    if (a == "--core-tree") {
      options.core_tree = true;
      continue;
    }
    if (a == "--mafft" || a == "--fasttree" || a.rfind("--mafft=", 0) == 0 ||
        a.rfind("--fasttree=", 0) == 0) {
      const bool mafft = a.rfind("--mafft", 0) == 0;
      const std::string name = mafft ? "--mafft" : "--fasttree";
      std::string value;
      if (a == name) {
        if (i + 1 >= argv.size()) return BadArguments{name + " needs the path of the program"};
        value = argv[++i];
      } else {
        value = a.substr(name.size() + 1);
      }
      if (value.empty()) return BadArguments{name + " needs the path of the program"};
      (mafft ? options.mafft : options.fasttree) = value;
      continue;
    }
    if (a == "--resume") {
      options.resume = true;
      continue;
    }
    if (a == "--quiet") {
      options.quiet = true;
      continue;
    }
    if (a == "--progress" || a.rfind("--progress=", 0) == 0) {
      options.progress_seconds = kDefaultProgressSeconds;
      if (a != "--progress") {
        auto n = parse_int64(a.substr(11));
        if (!n || *n < 1 || *n > 86400) {
          return BadArguments{"--progress=N takes a number of seconds from 1 to 86400, not \"" +
                              a.substr(11) + "\""};
        }
        options.progress_seconds = static_cast<int>(*n);
      }
      continue;
    }
    if (a.size() > 2 && a.rfind("--", 0) == 0) {
      return BadArguments{"unknown option \"" + a + "\""};
    }
    positional.push_back(a);
  }
  if (positional.size() < 5) return TooFewArguments{};
  if (!options.sbatch_args.empty() && options.executor != ExecutorKind::Slurm) {
    return BadArguments{"--sbatch-arg needs --executor slurm"};
  }
  // MMseqs2 searches all strains in one multi-threaded process on this machine; only the
  // blastp searches are cut into Slurm tasks.
  if (options.executor == ExecutorKind::Slurm && options.search == SearchEngine::Mmseqs2) {
    return BadArguments{
        "--executor slurm runs blastp searches; it cannot be used with --search mmseqs2"};
  }
  // The aligner's answer comes on its standard output, which a Slurm task does not keep.
  if (options.executor == ExecutorKind::Slurm && options.core_tree) {
    return BadArguments{
        "--executor slurm runs blastp searches; it cannot be used with --core-tree"};
  }
  options.input = positional[0];
  options.makeblastdb = positional[1];
  options.blastp = positional[2];
  options.identity_text = positional[3];
  options.coverage_text = positional[4];
  if (!threshold_ok(options.identity_text, options.identity)) {
    return BadArguments{"identity threshold (argument 4) must be a number from 0 to 100, not \"" +
                        options.identity_text + "\""};
  }
  if (!threshold_ok(options.coverage_text, options.coverage)) {
    return BadArguments{"coverage threshold (argument 5) must be a number from 0 to 100, not \"" +
                        options.coverage_text + "\""};
  }
  // The thresholds as typed name the regrouped table, which must fit a file name.
  if (std::string name = regrouped_table_name(options); name.size() > kMaxFileName) {
    return BadArguments{
        "identity and coverage thresholds (arguments 4 and 5) as typed make the "
        "regrouped table's name " +
        std::to_string(name.size()) + " bytes long, more than a file name takes (" +
        std::to_string(kMaxFileName) + "); write them shorter"};
  }
  return RunRequest{std::move(options),
                    std::vector<std::string>(positional.begin() + 5, positional.end())};
}

}  // namespace panrbh
