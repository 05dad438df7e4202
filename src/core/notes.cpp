/*
 * Turns names, counts and error codes into the wording of the run's refusals, warnings and failure
 * notes, from the command line through the input folder and the tool jobs to Slurm and the placing
 * of outputs. The functions print nothing and decide nothing: a caller has already found the
 * condition, and passes the figures to be put into the sentence. Arguments come as views and are
 * copied into the returned string, so they need to live only until the call returns. Wording of
 * system errors is left to the platform layer, and the closing phrases common to several refusals
 * are constants, appended last.
 */
#include "core/notes.h"

#include "core/layout.h"
#include "platform/status.h"

namespace panrbh::notes {

namespace {

// The copy is needed because a std::string and a std::string_view cannot be joined with + in C++17
// or C++20. It takes the view's length, so the view needs no terminating NUL.
std::string str(std::string_view text) {
  return std::string(text);
}

// The text goes between the quotes unchanged, so an empty value shows as "" instead of vanishing
// from the sentence.
std::string quoted(std::string_view text) {
  return "\"" + str(text) + "\"";
}

// Brings its own leading "; " and the final full stop, so it has to be the last piece of a
// message.
constexpr std::string_view kNothingCreated = "; nothing was created.";
// Has no full stop, because kNothingCreated follows it wherever it is used. The folder names are
// plain text here, so a change to the folders a run writes into has to be repeated in this string.
constexpr std::string_view kMoveInput =
    "; move the input folder out of the run folder's db, blastout, filter1, filter2 and .panrbh, "
    "or start panrbh in another folder";

}  // namespace

std::string option_needs(std::string_view option, std::string_view what) {
  return str(option) + " needs " + str(what);
}

// should carries its own verb, since it follows the option directly: "--jobs", "must be a number"
// and "x" give: --jobs must be a number, not "x".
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

// The range stands only in the wording; the caller does the checking. text is the argument as
// typed rather than a parsed number, so that input which is no number at all can be shown.
std::string threshold_refused(std::string_view which, int argument, std::string_view text) {
  return str(which) + " threshold (argument " + std::to_string(argument) +
         ") must be a number from 0 to 100, not " + quoted(text);
}

// Both sizes count bytes. With 260 and 255 the text says the name would be 260 bytes long, more
// than a file name takes (255).
std::string thresholds_too_long(size_t name_size, size_t max_size) {
  return "identity and coverage thresholds (arguments 4 and 5) as typed make the regrouped "
         "table's name " +
         std::to_string(name_size) + " bytes long, more than a file name takes (" +
         std::to_string(max_size) + "); write them shorter";
}

// The surplus arguments arrive already joined into one text; no separators are added here.
std::string ignored_arguments(std::string_view arguments) {
  return "ignoring the arguments after the fifth: " + str(arguments) +
         " (options go before the five arguments)";
}

std::string input_not_listed(std::string_view input, const std::error_code& code) {
  return platform::describe("cannot list the input folder", input, code);
}

// problems is the full count, while shown may hold only some of the lines. A line feed goes in
// front of each added line, not behind it, so the message ends without one.
std::string input_refused(std::string_view input, size_t problems,
                          const std::vector<std::string>& shown,
                          const std::vector<std::string>& advice) {
  std::string out = "the input folder " + str(input) + " cannot be used (" +
                    std::to_string(problems) + (problems == 1 ? " problem" : " problems") + ")" +
                    str(kNothingCreated);
  for (const std::string& line : shown) out += "\n  " + line;
  // The comparison also protects the subtraction: both sizes are unsigned, and a smaller problems
  // would wrap to a huge number. With 12 problems and 10 lines shown, the extra line reads "...
  // and 2 more".
  if (problems > shown.size()) {
    out += "\n  ... and " + std::to_string(problems - shown.size()) + " more";
  }
  out += "\nWhat to do:";
  for (const std::string& line : advice) out += "\n  " + line;
  return out;
}

std::string run_folder_is_input(std::string_view input) {
  return "the run folder (the working directory) is the input folder " + str(input) +
         "; start panrbh in another folder, since every file of the input folder is taken as a "
         "strain" +
         str(kNothingCreated);
}

std::string run_folder_inside_input(std::string_view run, std::string_view input) {
  return "the run folder (the working directory) " + str(run) + " lies inside the input folder " +
         str(input) +
         ", whose every entry is taken as a strain, so the run's own folders and files would be "
         "taken for strains; start panrbh in a folder outside the input folder" +
         str(kNothingCreated);
}

// kMoveInput has to come before kNothingCreated, which closes the sentence.
std::string input_inside_run_folder(std::string_view input, std::string_view folder) {
  return "the input folder " + str(input) + " lies inside " + str(folder) +
         ", a folder the run writes into, so the run would write into its own input" +
         str(kMoveInput) + str(kNothingCreated);
}

// how is the verb that links target to the input folder. For example, "db" leading to "/data" with
// "holds" and the input "/data/in" reads: db, a folder the run writes into, leads to /data, which
// holds the input folder /data/in.
std::string run_folder_leads_to_input(std::string_view folder, std::string_view target,
                                      std::string_view how, std::string_view input) {
  return str(folder) + ", a folder the run writes into, leads to " + str(target) + ", which " +
         str(how) + " the input folder " + str(input) +
         ", so the run would write into its own input" + str(kMoveInput) + str(kNothingCreated);
}

std::string mmseqs_not_found(std::string_view path, const std::error_code& code) {
  return "--search mmseqs2: cannot find MMseqs2 as " + quoted(path) + " (" +
         platform::error_text(code) +
         "); install it (Debian package mmseqs2) or give its path with --mmseqs PATH. Nothing was "
         "searched.";
}

// An empty holder becomes "unknown", so the parentheses after pid are never left blank. Both
// branches yield a std::string, which lets the result be joined with the literals around it.
std::string folder_in_use(std::string_view holder) {
  return "another panrbh run is using this folder (pid " +
         (holder.empty() ? std::string("unknown") : str(holder)) +
         "); wait for it to end, or start this run in another folder.";
}

// on_path picks the reason: a bare name was looked up on PATH, while a given path was tried as a
// file. The PATH at the very end is the placeholder for the option's value, not the environment
// variable.
std::string core_tree_tool_missing(std::string_view path, bool on_path, std::string_view option,
                                   std::string_view package) {
  return "--core-tree needs " + str(path) + ", which " +
         (on_path ? "is not found on PATH" : "is no executable file") +
         " (install the Debian package " + str(package) + ", or give its path with " + str(option) +
         " PATH)";
}

// Without a log tail the message stays on one line and log_path is not mentioned. Otherwise the
// tail is cut at its line feeds and every piece is indented by two blanks under the first line.
std::string job_failed(std::string_view label, std::string_view error, std::string_view log_path,
                       std::string_view log_tail) {
  std::string why = str(label) + " failed: " + str(error);
  if (log_tail.empty()) return why;
  why += "; its last messages (" + str(log_path) + "):";
  while (!log_tail.empty()) {
    size_t lf = log_tail.find('\n');
    why += "\n  ";
    // When no line feed is left, lf is npos and substr takes the whole rest, so a last line
    // without a line feed is kept.
    why += log_tail.substr(0, lf);
    // npos needs its own case: npos + 1 wraps to 0, nothing would be removed and the loop would
    // never end. A tail of "a\nb\n" gives the lines a and b with no blank one after them, since
    // the view is empty once the last line feed is dropped.
    log_tail.remove_prefix(lf == std::string_view::npos ? log_tail.size() : lf + 1);
  }
  return why;
}

// missing is the total, including the pairs in named. With 5 missing of 10 and three named, the
// note ends "A/B, A/C, B/C and 2 more".
std::string pairs_missing(size_t missing, size_t pairs, const std::vector<std::string>& named) {
  std::string note = "the tables lack " + std::to_string(missing) + " of " + std::to_string(pairs) +
                     " strain pairs, as this run has no hit table or best-hit file of them: ";
  for (size_t k = 0; k < named.size(); ++k) note += (k > 0 ? ", " : "") + named[k];
  // Tested before subtracting, as the unsigned difference would wrap if named were the longer.
  if (missing > named.size()) note += " and " + std::to_string(missing - named.size()) + " more";
  return note;
}

// Unlike missing in pairs_missing, more counts only the proteins beyond those in shown, so nothing
// is subtracted. Two shown and more = 3 end in "P1, P2 and 3 more", with each entry's details
// coming from the caller.
std::string long_proteins(const std::vector<std::string>& shown, size_t more) {
  std::string text =
      "MMseqs2 may miss hits of proteins longer than 65,535 residues (blastp searches them whole):";
  // The first entry gets a blank rather than a comma, because the sentence before it ends in a
  // colon.
  for (size_t i = 0; i < shown.size(); ++i) text += (i == 0 ? " " : ", ") + shown[i];
  if (more > 0) text += " and " + std::to_string(more) + " more";
  return text;
}

std::string stopping_slurm() {
  return "stopping: cancelling the run's Slurm tasks and waiting until the queue lists none of "
         "them (press Ctrl-C again to kill them)";
}

// Only exactly 1 takes the singular; 0 reads "0 tools".
std::string stopping_tools(size_t running) {
  return "stopping: waiting for " + std::to_string(running) + (running == 1 ? " tool" : " tools") +
         " to end (press Ctrl-C again to kill them)";
}

// The verb belongs to the chosen phrase, so that the sentence runs on into "kept". A wrong
// tree_stage would promise the user the wrong files for --resume.
std::string interrupted(std::string_view signal, std::string_view stage, bool tree_stage) {
  return "interrupted by " + str(signal) + " during the " + str(stage) + " stage; finished " +
         (tree_stage ? "alignments are" : "databases and hit tables are") +
         " kept (run again with --resume to reuse them)";
}

// The file count is taken as given, not worked out from strains, so the caller must count
// according to the layout in use.
std::string many_pair_files(size_t files, size_t strains) {
  return "this run will create " + std::to_string(files) + " files for its " +
         std::to_string(strains) +
         " strains in blastout/, filter1/, filter2/ and .panrbh/ (a file per strain pair), more "
         "than many file systems take well or a quota allows; --layout packed keeps them in a "
         "few files per strain, with the same tables";
}

std::string earlier_outputs_kept() {
  return "the run did not finish, so " + str(kPGTableName) +
         " and the outputs beside it are still those of an earlier run";
}

// why has to be a clause without a full stop, as ", so no tree is made" is attached to it.
std::string no_core_tree(std::string_view why) {
  return "core tree: " + str(why) + ", so no tree is made";
}

// Passes its own clause through no_core_tree to keep the frame the same: 3 of 40 gives "core tree:
// 3 of 40 alignments failed, so no tree is made".
std::string alignments_failed(size_t failed, size_t needed) {
  return no_core_tree(std::to_string(failed) + " of " + std::to_string(needed) +
                      " alignments failed");
}

std::string cancelling_left_arrays(std::string_view ids) {
  return "cancelling Slurm arrays that an earlier run in this folder left: " + str(ids);
}

// failure stands at the end because it is free text, and nothing has to follow it.
std::string squeue_failing(long minutes, std::string_view failure) {
  return "squeue has failed for " + std::to_string(minutes) +
         " minutes, still waiting for the tasks: " + str(failure);
}

// The reason is quoted as passed; which reasons do not pass by themselves is for the caller to
// decide before using this text.
std::string tasks_held(std::string_view array, std::string_view reason) {
  return "Slurm keeps tasks of array " + str(array) + " pending for the reason " + str(reason) +
         ", which does not pass by itself; fix the job (scontrol update) or stop the run with "
         "Ctrl-C and change its --sbatch-arg or SBATCH_* settings";
}

// Both arguments must name the same arrays: the first is for reading, the second completes a
// command that can be copied from the end of the line.
std::string tasks_still_listed(std::string_view ids, std::string_view id_list) {
  return "Slurm still lists tasks of the arrays " + str(ids) +
         " after cancelling them; check with: squeue -j " + str(id_list);
}

// Slurm sets SLURM_ARRAY_TASK_ID in the environment of an array's tasks, so its absence means the
// process was started some other way.
std::string task_outside_array() {
  return "--slurm-task runs only as a task of a Slurm job array (SLURM_ARRAY_TASK_ID is not set)";
}

std::string not_a_bundle(std::string_view path) {
  return str(path) + " holds no bundle of tool jobs";
}

std::string task_job_failed(std::string_view output, std::string_view error) {
  return str(output) + ": " + str(error);
}

std::string end_not_recorded(std::string_view output, std::string_view why) {
  return "cannot record the end of " + str(output) + ": " + str(why);
}

// For a placement that got only part of the way. It differs from no_output_in_place, where not one
// output has reached its place.
std::string not_every_output_in_place() {
  return "not every output could be put in place; the next run in this folder completes them "
         "first";
}

// earlier_kept adds the clause about the older table and must be true only if one exists, or the
// note would point to a file that is not there. The staging folder is named because the new
// outputs remain there only until the next run.
std::string no_output_in_place(bool earlier_kept, std::string_view staging_dir) {
  std::string note = "some outputs could not be made, so none were put in place";
  if (earlier_kept) {
    note +=
        ": " + str(kPGTableName) + " and the outputs beside it are still those of an earlier run";
  }
  return note + " (the ones this run made are under " + str(staging_dir) +
         " until the next run; run again with --resume once the cause is fixed)";
}

// outputs is set into the middle of the sentence, so it must read as a noun phrase after "an
// earlier run's".
std::string earlier_outputs_removed(std::string_view outputs) {
  return "removed an earlier run's " + str(outputs) +
         ", which this run did not make and which would not match its tables";
}

std::string journal_unreadable(std::string_view journal) {
  return str(journal) + " is not a list this panrbh can read";
}

// why goes in the middle, between a colon and a semicolon, so it should carry no full stop. The
// journal comes last, as the place where the user can see which files are still waiting.
std::string publication_not_completed(std::string_view why, std::string_view journal) {
  return "cannot complete the outputs of an earlier run that was stopped while putting them in "
         "place: " +
         str(why) +
         "; the run folder may hold the outputs of two runs until it is done, so this run stops "
         "here (the files still to put in place are listed in " +
         str(journal) + ")";
}

// The table's name is written out here instead of being taken from kPGTableName, so a new name has
// to be entered in this text too.
std::string publication_completed() {
  return "completed the outputs of an earlier run that was stopped while putting them in place "
         "(PG.tab.txt and the outputs beside it are now all of that run)";
}

}  // namespace panrbh::notes
