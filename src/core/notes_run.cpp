// The texts on standard error while a run goes and as it ends: failures and what the run did
// about them, the progress line, how the run and its core tree ended, and putting the outputs in
// place.
#include <cstdio>

#include "core/layout.h"
#include "core/line_reader.h"
#include "core/notes.h"
#include "core/notes_parts.h"

namespace panrbh::notes {

using parts::str;

namespace {

// "0:45", "59:59", "1:02:03".
std::string clock_text(long long seconds) {
  // Large enough for both forms: the largest long long gives 16 digits of hours, six more
  // characters for minutes and seconds, and the closing NUL.
  char buf[32];
  // From one hour on, the hours lead and the minutes take two digits. 3723 seconds give 3723 /
  // 3600 = 1, 62 % 60 = 2 and 3723 % 60 = 3, so "1:02:03".
  if (seconds >= 3600) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", seconds / 60, seconds % 60);
  }
  return buf;
}

// Held once, so that ended_outputs_not_made and no_output_in_place tell of the same outcome in the
// same words.
constexpr std::string_view kNoneInPlace =
    "some outputs could not be made, so none were put in place";

}  // namespace

// The caller works out both counts and decides when the text is due. The nouns are fixed plurals,
// as the warning is about large numbers.
std::string many_pair_files(size_t files, size_t strains) {
  return "this run will create " + std::to_string(files) + " files for its " +
         std::to_string(strains) +
         " strains in blastout/, filter1/, filter2/ and .panrbh/ (a file per strain pair), more "
         "than many file systems take well or a quota allows; --layout packed keeps them in a "
         "few files per strain, with the same tables";
}

// Puts the label and the error on the first line and, when there is a log tail, its lines below,
// each indented by two spaces.
std::string job_failed(std::string_view label, std::string_view error, std::string_view log_path,
                       std::string_view log_tail) {
  std::string why = str(label) + " failed: " + str(error);
  // With no tail the log path is left out as well, so the message stays on one line.
  if (log_tail.empty()) return why;
  why += "; its last messages (" + str(log_path) + "):";
  // Each line gets its break in front rather than behind, so nothing has to be trimmed from the
  // end of the message.
  for_each_line(log_tail, [&](std::string_view line) {
    why += "\n  ";
    why += line;
  });
  return why;
}

std::string missing_pair(std::string_view a, std::string_view b) {
  return str(a) + "/" + str(b);
}

// missing counts the pairs the tables lack, while named may hold just some of them. With missing =
// 12 and five names, the five are listed and the text ends in "and 7 more".
std::string pairs_missing(size_t missing, size_t pairs, const std::vector<std::string>& named) {
  std::string note = "the tables lack " + std::to_string(missing) + " of " + std::to_string(pairs) +
                     " strain pairs, as this run has no hit table or best-hit file of them: ";
  for (size_t k = 0; k < named.size(); ++k) note += (k > 0 ? ", " : "") + named[k];
  // The comparison also guards the subtraction: both sizes are unsigned, so with more names than
  // missing pairs it would wrap round to a huge count.
  if (missing > named.size()) note += " and " + std::to_string(missing - named.size()) + " more";
  return note;
}

std::string long_protein(std::string_view id, std::string_view strain, size_t residues) {
  return str(id) + " (" + str(strain) + ", " + std::to_string(residues) + " residues)";
}

// more is the number of proteins left out of shown, already worked out by the caller;
// pairs_missing takes the total instead and subtracts.
std::string long_proteins(const std::vector<std::string>& shown, size_t more) {
  std::string text =
      "MMseqs2 may miss hits of proteins longer than 65,535 residues (blastp searches them whole):";
  // The heading ends in a bare colon, so the first protein brings its own space and the later ones
  // a comma.
  for (size_t i = 0; i < shown.size(); ++i) text += (i == 0 ? " " : ", ") + shown[i];
  if (more > 0) text += " and " + std::to_string(more) + " more";
  return text;
}

std::string stopping_slurm() {
  return "stopping: cancelling the run's Slurm tasks and waiting until the queue lists none of "
         "them (press Ctrl-C again to kill them)";
}

// counted picks the noun, so one running tool reads "1 tool" and three read "3 tools".
std::string stopping_tools(size_t running) {
  return "stopping: waiting for " + parts::counted(running, "tool", "tools") +
         " to end (press Ctrl-C again to kill them)";
}

// tree_stage chooses which finished work the text promises to keep: alignments in the tree stage,
// databases and hit tables otherwise. It must agree with the stage name passed beside it, as
// nothing here compares the two.
std::string interrupted(std::string_view signal, std::string_view stage, bool tree_stage) {
  return "interrupted by " + str(signal) + " during the " + str(stage) + " stage; finished " +
         (tree_stage ? "alignments are" : "databases and hit tables are") +
         " kept (run again with --resume to reuse them)";
}

std::string earlier_outputs_kept() {
  return "the run did not finish, so " + str(kPGTableName) +
         " and the outputs beside it are still those of an earlier run";
}

// Wraps a reason into a full sentence, so why has to be a bare clause without a full stop. The
// short reasons below, such as too_few_strains_for_tree, have that form and fit core_tree_none
// just as well.
std::string no_core_tree(std::string_view why) {
  return "core tree: " + str(why) + ", so no tree is made";
}

// Builds the reason here and lets no_core_tree frame it: 2 of 40 gives "core tree: 2 of 40
// alignments failed, so no tree is made".
std::string alignments_failed(size_t failed, size_t needed) {
  return no_core_tree(std::to_string(failed) + " of " + std::to_string(needed) +
                      " alignments failed");
}

// "fewer than three strains" reads well both before ", so no tree is made" and inside the brackets
// of core_tree_none.
std::string too_few_strains_for_tree() {
  return "fewer than three strains";
}

std::string no_core_group() {
  return "no group is held by every strain";
}

std::string regrouped_table_unreadable() {
  return "the regrouped table cannot be read";
}

std::string regrouped_table_other_strains() {
  return "the regrouped table names other strains";
}

// The short form of interrupted, without the stage and the --resume hint. Like the other ended_
// texts it has no full stop, so summary_run can add the exit status behind it.
std::string ended_interrupted(std::string_view signal) {
  return "interrupted by " + str(signal);
}

std::string ended_tools_not_run() {
  return "stopped: the tool jobs could not be run";
}

std::string ended_table_not_created() {
  return "stopped: the table could not be created";
}

std::string ended_strain_unreadable() {
  return "ended early: a strain file could not be read";
}

std::string ended_table_incomplete() {
  return str(kPGTableName) + " is incomplete, so the regrouped table was not written";
}

std::string ended_outputs_not_made() {
  return str(kNoneInPlace);
}

// Failures qualify the word "complete" but do not replace it: such a run still came to its end.
std::string ended_complete(bool with_failures) {
  return with_failures ? "complete, with failures" : "complete";
}

std::string core_tree_none(std::string_view why) {
  return "none (" + str(why) + ")";
}

std::string no_regrouped_table() {
  return "no regrouped table";
}

std::string extras_not_all_made() {
  return "the extra outputs were not all made";
}

// Gives the group counts first and then the tree, for example "120 core groups, 100 aligned, 18
// reused, 2 failed; no tree". The counts are printed as passed; nothing checks that they add up.
std::string core_tree_made(const CoreTreeFigures& f) {
  std::string line = std::to_string(f.groups) + " core groups, " + std::to_string(f.aligned) +
                     " aligned, " + std::to_string(f.reused) + " reused, " +
                     std::to_string(f.failed) + " failed";
  // Stopped alignments are named only when there are some, so the usual line stays short.
  if (f.stopped > 0) line += ", " + std::to_string(f.stopped) + " stopped";
  // strains, columns and tree_reused are read only when a tree was made; without one they need no
  // meaningful value.
  if (f.tree) {
    line += "; tree of " + std::to_string(f.strains) + " strains from " +
            std::to_string(f.columns) + " columns" + (f.tree_reused ? " (reused)" : "");
  } else {
    line += "; no tree";
  }
  return line;
}

// Nothing is divided here, so a total of 0 simply prints as "0/0". With 12 of 40 done after 65
// seconds the line starts "search: 12/40 done" and ends in "1:05 elapsed", unless an estimate
// follows.
std::string progress_line(std::string_view stage, size_t done, size_t total, long failed,
                          long long elapsed_seconds, std::optional<long long> left_seconds) {
  std::string line = str(stage) + ": " + std::to_string(done) + "/" + std::to_string(total) +
                     " done, " + std::to_string(failed) + " failed, " +
                     clock_text(elapsed_seconds) + " elapsed";
  // An unset value means there is no estimate and drops the clause; a value of 0 is an estimate
  // and prints "about 0:00 left".
  if (left_seconds) line += ", about " + clock_text(*left_seconds) + " left";
  return line;
}

std::string progress_stopping(std::string_view stage, size_t running, long long elapsed_seconds) {
  return str(stage) + ": stopping: waiting for " + parts::counted(running, "tool", "tools") +
         " to end, " + clock_text(elapsed_seconds) + " elapsed";
}

// The result has the shape of a stage name, so it can stand where progress_line expects one.
std::string search_step(std::string_view step) {
  return "search (" + str(step) + ")";
}

std::string not_every_output_in_place() {
  return "not every output could be put in place; the next run in this folder completes them "
         "first";
}

// The shared sentence comes first, then the state of the earlier outputs if there are any, and
// last where this run's own files lie and until when.
std::string no_output_in_place(bool earlier_kept, std::string_view staging_dir) {
  std::string note = str(kNoneInPlace);
  // Without this test a first run in a folder would be told of earlier outputs that do not exist.
  if (earlier_kept) {
    note +=
        ": " + str(kPGTableName) + " and the outputs beside it are still those of an earlier run";
  }
  return note + " (the ones this run made are under " + str(staging_dir) +
         " until the next run; run again with --resume once the cause is fixed)";
}

std::string earlier_outputs_removed(std::string_view outputs) {
  return "removed an earlier run's " + str(outputs) +
         ", which this run did not make and which would not match its tables";
}

std::string journal_unreadable(std::string_view journal) {
  return str(journal) + " is not a list this panrbh can read";
}

// why goes into the middle of the sentence, so it must be a clause without a full stop, as
// journal_unreadable returns. The journal is named again at the end because it lists what is still
// to be put in place.
std::string publication_not_completed(std::string_view why, std::string_view journal) {
  return "cannot complete the outputs of an earlier run that was stopped while putting them in "
         "place: " +
         str(why) +
         "; the run folder may hold the outputs of two runs until it is done, so this run stops "
         "here (the files still to put in place are listed in " +
         str(journal) + ")";
}

std::string publication_completed() {
  return "completed the outputs of an earlier run that was stopped while putting them in place "
         "(PG.tab.txt and the outputs beside it are now all of that run)";
}

}  // namespace panrbh::notes
