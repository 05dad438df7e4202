// The run's own texts on standard error, as messages.h holds those of standard output: the usage
// hint, refusals of the command line and of the input, failures, what the run did about one, the
// progress line and the closing summary. Each text of the run's own is the text after "panrbh: ",
// which Console::tell puts in front; a refusal or failure reaches it as the message of a
// platform::Status. The texts of one option (what its value should be) stand in the option table.
// The functions stand in notes_*.cpp by theme, as the sections of this header say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace panrbh {

inline constexpr std::string_view kNotePrefix = "panrbh: ";

namespace notes {

// The command line (notes_cli.cpp).
// "usage: panrbh [options] <fasta-folder> ..."; the help text begins with it too.
std::string usage_line();
// The usage line and where to find more, after a command line that cannot run.
std::string usage_hint();
std::string option_needs(std::string_view option, std::string_view what);
// option as written ("--jobs", "--progress=N"); should: what the value should be.
std::string option_refuses(std::string_view option, std::string_view should,
                           std::string_view value);
std::string unknown_option(std::string_view arg);
std::string task_option_alone();
std::string task_option_first();
std::string sbatch_arg_needs_slurm();
// which: "identity" or "coverage"; argument: its place (4 or 5).
std::string threshold_refused(std::string_view which, int argument, std::string_view text);
std::string thresholds_too_long(size_t name_size, size_t max_size);
std::string ignored_arguments(std::string_view arguments);

// Before the run starts (notes_input.cpp).
std::string input_not_listed(std::string_view input, const std::error_code& code);
// problems: how many; shown: the offenders named; advice: what to do, one per kind of fault.
std::string input_refused(std::string_view input, size_t problems,
                          const std::vector<std::string>& shown,
                          const std::vector<std::string>& advice);
// The kinds of fault the input check finds, in the order their advice is given.
enum class InputFault {
  NotFile,
  Unreadable,
  NotText,
  NoRecord,
  SequenceFirst,
  HeaderControl,
  EmptyId,
  RepeatedId,
  BadStrainName,
  MisreadStrainName,
  LongStrainNames,
  SameStrain,
  SamePairing,
  SameHitTable,
  kCount
};
// What to do about a kind of fault, one line of the refusal's "What to do:".
std::string input_advice(InputFault fault);
// The findings of the input check, each one line of a refusal. path: an input file's path; where:
// a file and a line (file_line); byte: a control byte.
std::string file_line(std::string_view path, size_t line);
// "0x1B"
std::string byte_text(unsigned char byte);
std::string entry_is_folder(std::string_view path);
std::string entry_not_regular(std::string_view path);
std::string entry_unreadable(std::string_view path, const std::error_code& code);
std::string control_byte_in_header(std::string_view where, unsigned char byte);
std::string binary_byte(std::string_view where, unsigned char byte);
std::string sequence_before_header(std::string_view where);
std::string empty_protein_id(std::string_view where);
std::string repeated_protein_id(std::string_view where, std::string_view id,
                                std::string_view first_where);
std::string no_protein_record(std::string_view path);
std::string empty_strain_name(std::string_view path);
std::string strain_name_breaks_lines(std::string_view path);
// why: what the file system or BLAST+ would read in the name (the texts below).
std::string strain_name_misread(std::string_view path, std::string_view why);
std::string strain_name_is_dots(std::string_view strain);
std::string strain_name_has_backslash();
std::string strain_name_database_ending(std::string_view ending);
// bytes: the longest file name the strain's name makes (and the other's, with path_b).
std::string strain_name_too_long(std::string_view path, size_t bytes, size_t max_bytes);
std::string strain_names_too_long(std::string_view path_a, std::string_view path_b, size_t bytes,
                                  size_t max_bytes);
std::string same_strain_name(std::string_view first, std::string_view second,
                             std::string_view strain);
// Two pairs of strain files (a1 with b1, a2 with b2) whose pairing files, or whose searches' hit
// tables, would have one name.
std::string same_pairing_file(std::string_view a1, std::string_view b1, std::string_view a2,
                              std::string_view b2, std::string_view name);
std::string same_hit_table(std::string_view a1, std::string_view b1, std::string_view a2,
                           std::string_view b2, std::string_view name);
// The input folder as given, and the folder it is when that reads otherwise: "in (/data/in)".
std::string input_as_found(std::string_view input, std::string_view canonical);
std::string run_folder_is_input(std::string_view input);
std::string run_folder_inside_input(std::string_view run, std::string_view input);
std::string input_inside_run_folder(std::string_view input, std::string_view folder);
// how: "is", "lies inside" or "holds" the input folder.
std::string run_folder_leads_to_input(std::string_view folder, std::string_view target,
                                      std::string_view how, std::string_view input);
std::string mmseqs_not_found(std::string_view path, const std::error_code& code);
std::string folder_in_use(std::string_view holder);  // holder: a pid, or "" when unknown
// A tool of --core-tree that cannot be started. on_path: the path is a bare name, looked for on
// PATH; option: the one that gives its path ("--mafft"); package: the Debian package.
std::string core_tree_tool_missing(std::string_view path, bool on_path, std::string_view option,
                                   std::string_view package);

// During the run (notes_run.cpp).
// Before the search of a run whose per-pair layout would make so many files (files: how many, of
// strains strains) that file systems with quotas or network file systems suffer.
std::string many_pair_files(size_t files, size_t strains);
// error: how the job ended; log_tail: the last lines its tool wrote, in log_path.
std::string job_failed(std::string_view label, std::string_view error, std::string_view log_path,
                       std::string_view log_tail);
// One missing strain pair of pairs_missing: "A/B".
std::string missing_pair(std::string_view a, std::string_view b);
// pairs: every strain pair of the run; named: the first of the missing ones (missing_pair).
std::string pairs_missing(size_t missing, size_t pairs, const std::vector<std::string>& named);
// One protein of long_proteins: "ID (strain, N residues)".
std::string long_protein(std::string_view id, std::string_view strain, size_t residues);
// shown: the first long proteins; more: how many others.
std::string long_proteins(const std::vector<std::string>& shown, size_t more);
std::string stopping_slurm();
std::string stopping_tools(size_t running);
// tree_stage: a stage of --core-tree, whose finished alignments are kept (else the finished
// databases and hit tables are).
std::string interrupted(std::string_view signal, std::string_view stage, bool tree_stage);
std::string earlier_outputs_kept();
// why: what keeps the core tree from being made ("fewer than three strains").
std::string no_core_tree(std::string_view why);
std::string alignments_failed(size_t failed, size_t needed);
// Why the core tree is not made (the why of no_core_tree and of core_tree_none).
std::string too_few_strains_for_tree();
std::string no_core_group();
std::string regrouped_table_unreadable();
std::string regrouped_table_other_strains();

// How the run ended, the closing summary's last line (and the run's page).
std::string ended_interrupted(std::string_view signal);
std::string ended_tools_not_run();
std::string ended_table_not_created();
std::string ended_strain_unreadable();
std::string ended_table_incomplete();
std::string ended_outputs_not_made();
std::string ended_complete(bool with_failures);
// How --core-tree went, the closing summary's "core tree" line: none made, and why.
std::string core_tree_none(std::string_view why);
std::string no_regrouped_table();
std::string extras_not_all_made();
// groups: the core groups; aligned, reused, failed and stopped of their alignments; strains and
// columns of the tree, when one was written (tree), and whether it was a finished one (reused).
struct CoreTreeFigures {
  size_t groups = 0, aligned = 0, reused = 0, failed = 0, stopped = 0;
  bool tree = false, tree_reused = false;
  size_t strains = 0, columns = 0;
};
std::string core_tree_made(const CoreTreeFigures& figures);

// The progress line (without its line feed). left: the estimated time left, when there is one.
std::string progress_line(std::string_view stage, size_t done, size_t total, long failed,
                          long long elapsed_seconds, std::optional<long long> left_seconds);
std::string progress_stopping(std::string_view stage, size_t running, long long elapsed_seconds);
// The stage of an MMseqs2 search on the progress line, by the step it is in.
std::string search_step(std::string_view step);

// Putting the outputs in place (notes_run.cpp).
std::string not_every_output_in_place();
// earlier_kept: the run folder holds an earlier run's table; staging_dir: where this run's are.
std::string no_output_in_place(bool earlier_kept, std::string_view staging_dir);
std::string earlier_outputs_removed(std::string_view outputs);
std::string journal_unreadable(std::string_view journal);
// why: what kept the outputs from being completed.
std::string publication_not_completed(std::string_view why, std::string_view journal);
std::string publication_completed();

// A run on Slurm (notes_slurm.cpp). ids: the arrays' job ids, separated by blanks.
std::string cancelling_left_arrays(std::string_view ids);
// minutes: how long squeue has failed; failure: how it failed last.
std::string squeue_failing(long minutes, std::string_view failure);
std::string tasks_held(std::string_view array, std::string_view reason);
// ids: separated by blanks; id_list: separated by commas, as squeue takes them.
std::string tasks_still_listed(std::string_view ids, std::string_view id_list);

// A task of a Slurm run (--slurm-task), in its task log.
std::string task_outside_array();
std::string not_a_bundle(std::string_view path);
// output: the job's output path; error: how the job ended.
std::string task_job_failed(std::string_view output, std::string_view error);
std::string end_not_recorded(std::string_view output, std::string_view why);

// The closing summary (notes_summary.cpp): its heading, then one line each, with its line feed.
std::string summary_heading();
// "12 needed, 10 run, 2 reused, 1 failed", and the stopped ones, if any.
std::string summary_jobs(size_t needed, size_t run, size_t reused, size_t failed, size_t stopped);
std::string summary_strains(size_t strains);
std::string summary_proteins(size_t proteins);
// jobs: summary_jobs of the searches, or of MMseqs2's steps.
std::string summary_searches(std::string_view jobs, bool mmseqs_steps);
std::string summary_distinct_sequences(size_t distinct, size_t proteins);
// jobs: summary_jobs of blastp's re-checks; the share of queries they took, when there were any.
std::string summary_rechecks(std::string_view jobs, size_t rechecked_queries,
                             size_t strain_queries);
std::string summary_hit_tables(size_t needed, size_t written, size_t reused, size_t not_written);
std::string summary_best_hits(size_t best_hits);
std::string summary_reciprocal_pairs(size_t pairs);
std::string summary_pairs_missing(size_t missing, size_t pairs);
// rows: the rows per strain count ("3", 120), in the order shown; regrouped: of the regrouped
// table, else of PG.tab.txt.
std::string summary_rows(bool regrouped, const std::vector<std::pair<std::string, int64_t>>& rows);
std::string summary_core_groups(int64_t groups);
std::string summary_core_tree(std::string_view how);
// The time of the whole run, then a line per stage: seconds of the clock, and the CPU seconds of
// the tools that ended in it, on cores cores or (on_cluster) as Slurm tasks.
std::string summary_time(double seconds);
std::string summary_stage_time(std::string_view stage, double seconds, double tools_cpu,
                               bool on_cluster, int cores);
std::string summary_run(std::string_view ended, int exit_status);

}  // namespace notes
}  // namespace panrbh
