// The run plan: everything a run is asked to do, fixed once the input has been checked and
// handed to every stage read-only. Strain index i is entry i of files, PGfirstline and the path
// lists, and column i of both tables.
#pragma once

#include <string>
#include <vector>

namespace panrbh {

// The homology search: blastp over every ordered strain pair, or one MMseqs2 search of all
// strains against all, split into the same hit tables.
enum class SearchEngine { Blastp, Mmseqs2 };
// Where the tools run: here, at most --jobs at once, or as job arrays of a Slurm cluster.
enum class ExecutorKind { Local, Slurm };
// How the run folder keeps the texts of the strain pairs: a file per pair (the default), or a few
// packs per strain (--layout packed, for runs of many strains).
enum class Layout { PerPair, Packed };
// The aligner of --core-tree: Kalign (fast, the default) or MAFFT (slower, the accurate choice).
enum class Aligner { Kalign, Mafft };

// What the command line chose.
struct Options {
  std::string input;          // 1: folder of protein FASTA files, one per strain
  std::string makeblastdb;    // 2: path of makeblastdb
  std::string blastp;         // 3: path of blastp
  std::string identity_text;  // 4, as typed (it names the regrouped table)
  std::string coverage_text;  // 5, as typed
  double identity = 0;
  double coverage = 0;
  int jobs = 3;
  bool jobs_given =
      false;            // --jobs was on the command line: MMseqs2's threads, Slurm's array throttle
  bool resume = false;  // reuse databases and hit tables an earlier run finished
  bool quiet = false;   // no progress line and no summary
  int progress_seconds = 0;  // > 0: a plain progress line every so many seconds
  bool no_extras = false;    // write only the two tables
  SearchEngine search = SearchEngine::Blastp;
  std::string mmseqs = "mmseqs";  // path of MMseqs2 (a bare name is looked up on PATH)
  ExecutorKind executor = ExecutorKind::Local;
  Layout layout = Layout::PerPair;
  std::vector<std::string> sbatch_args;  // passed to sbatch verbatim, in order
  bool core_tree = false;                // align the core groups and infer a tree from them
  Aligner aligner = Aligner::Kalign;     // which aligner --core-tree starts
  std::string kalign = "kalign";         // the path of either aligner
  std::string mafft = "mafft";
  std::string fasttree = "fasttree";  // the tree program of --core-tree
};

struct RunPlan {
  Options options;
  // Entries of the input folder in ascending byte order.
  std::vector<std::string> files;
  // Strain names, in the order of files.
  std::vector<std::string> PGfirstline;
  // The strain files (input folder + separator + entry) and their databases (db/<name>).
  std::vector<std::string> fasta_paths;
  std::vector<std::string> db_paths;
  // The SHA-256 of each strain file's content as the input check read it (empty when unknown).
  std::vector<std::string> fasta_digests;
  std::string pg_table_path;         // ./PG.tab.txt
  std::string regrouped_table_path;  // ./PG_<identity>_<coverage>.txt, the thresholds as typed
  // The tables and the outputs derived from them are written here first and moved into the run
  // folder only when the run has made them whole, so a run that does not finish leaves the
  // previous run's outputs as they were.
  std::string staging_dir;             // .panrbh/tables
  std::string pg_table_staged;         // .panrbh/tables/PG.tab.txt
  std::string regrouped_table_staged;  // .panrbh/tables/PG_<identity>_<coverage>.txt

  size_t strain_count() const { return files.size(); }
};

// The plan for the entries of the input folder, in listing order, with their digests (or none).
RunPlan make_plan(Options options, std::vector<std::string> entries,
                  std::vector<std::string> digests = {});

// The name of the regrouped table for the thresholds as typed: PG_<identity>_<coverage>.txt.
std::string regrouped_table_name(const Options& options);

}  // namespace panrbh
