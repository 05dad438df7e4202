// The run's own texts on standard error, as messages.h holds those of standard output: refusals
// of the command line and of the input, failures, and what the run did about one. Each is the
// text after "panrbh: ", which Console::tell puts in front; a refusal or failure reaches it as the
// message of a platform::Status. The texts of one option (what its value should be) stand in the
// option table, and those of one input fault (what is wrong, what to do) beside the check that
// finds it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace panrbh {

inline constexpr std::string_view kNotePrefix = "panrbh: ";

namespace notes {

// The command line.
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

// Before the run starts.
std::string input_not_listed(std::string_view input, const std::error_code& code);
// problems: how many; shown: the offenders named; advice: what to do, one per kind of fault.
std::string input_refused(std::string_view input, size_t problems,
                          const std::vector<std::string>& shown,
                          const std::vector<std::string>& advice);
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

// During the run.
// Before the search of a run whose per-pair layout would make so many files (files: how many, of
// strains strains) that file systems with quotas or network file systems suffer.
std::string many_pair_files(size_t files, size_t strains);
// error: how the job ended; log_tail: the last lines its tool wrote, in log_path.
std::string job_failed(std::string_view label, std::string_view error, std::string_view log_path,
                       std::string_view log_tail);
// pairs: every strain pair of the run; named: the first of the missing ones, "A/B".
std::string pairs_missing(size_t missing, size_t pairs, const std::vector<std::string>& named);
// shown: "ID (strain, N residues)" of the first long proteins; more: how many others.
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

// A run on Slurm. ids: the arrays' job ids, separated by blanks.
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

// Putting the outputs in place.
std::string not_every_output_in_place();
// earlier_kept: the run folder holds an earlier run's table; staging_dir: where this run's are.
std::string no_output_in_place(bool earlier_kept, std::string_view staging_dir);
std::string earlier_outputs_removed(std::string_view outputs);
std::string journal_unreadable(std::string_view journal);
// why: what kept the outputs from being completed.
std::string publication_not_completed(std::string_view why, std::string_view journal);
std::string publication_completed();

}  // namespace notes
}  // namespace panrbh
