// Putting a run's outputs into the run folder as one step that no crash leaves half done.
//
// The outputs are made under the staging folder first. To put them in place, the run writes a
// journal into the state folder that lists each file to move into the run folder and each earlier
// output to remove from it (one that this run did not make, which would not match its tables),
// waits until the staged files and the journal are on the disk, then moves and removes, and
// deletes the journal last. A run killed on the way (SIGKILL, a power cut) leaves the journal;
// the next run in the folder, before it does anything else, completes what the journal lists, so
// the run folder never holds the outputs of two runs.
#pragma once

#include <string>
#include <vector>

namespace panrbh {

class Console;
struct RunPlan;

// Puts the outputs made (their names in the staging folder) into the run folder, all of them or,
// when whole is false, none; returns whether it did. Beside the new tables stand only outputs made
// from them:
// - A regrouped table or an extra output that could not be made (a full disk, a folder in its
//   place) leaves every earlier output as it was, together, rather than new tables beside the
//   earlier run's regrouped table or extras; a run again with --resume makes them all in moments
//   once the cause is fixed. The run says so.
// - Earlier outputs that this run was not asked to make (--no-extras, no --core-tree) or could not
//   make (a failed alignment or tree) are removed, as they describe other tables; the run names
//   them.
bool put_outputs_in_place(const RunPlan& plan, Console& console, bool whole,
                          const std::vector<std::string>& made);

// At the start of a run: completes the moves and removals of a journal that a killed run left,
// deletes it and says so in one line on standard error. Returns false, with a line on standard
// error, when that cannot be done: the run must then stop, as the staged files are still needed.
bool complete_interrupted_publication(Console& console);

}  // namespace panrbh
