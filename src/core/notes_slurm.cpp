// The texts on standard error of a run on Slurm, and of a task of one in its task log.
#include "core/notes.h"
#include "core/notes_parts.h"

namespace panrbh::notes {

using parts::str;

std::string cancelling_left_arrays(std::string_view ids) {
  return "cancelling Slurm arrays that an earlier run in this folder left: " + str(ids);
}

// The failure text comes last, behind a colon, so it may be of any length without breaking up the
// sentence.
std::string squeue_failing(long minutes, std::string_view failure) {
  return "squeue has failed for " + std::to_string(minutes) +
         " minutes, still waiting for the tasks: " + str(failure);
}

std::string tasks_held(std::string_view array, std::string_view reason) {
  return "Slurm keeps tasks of array " + str(array) + " pending for the reason " + str(reason) +
         ", which does not pass by itself; fix the job (scontrol update) or stop the run with "
         "Ctrl-C and change its --sbatch-arg or SBATCH_* settings";
}

// The same arrays come in two forms: ids is for reading, while id_list is pasted behind squeue -j
// and so must be the comma-separated list that squeue takes.
std::string tasks_still_listed(std::string_view ids, std::string_view id_list) {
  return "Slurm still lists tasks of the arrays " + str(ids) +
         " after cancelling them; check with: squeue -j " + str(id_list);
}

// Slurm sets SLURM_ARRAY_TASK_ID in each task of an array, so its absence shows that the process
// was started some other way.
std::string task_outside_array() {
  return "--slurm-task runs only as a task of a Slurm job array (SLURM_ARRAY_TASK_ID is not set)";
}

std::string not_a_bundle(std::string_view path) {
  return str(path) + " holds no bundle of tool jobs";
}

// The output leads, so a line in the task log says at once which job it is about.
std::string task_job_failed(std::string_view output, std::string_view error) {
  return str(output) + ": " + str(error);
}

std::string end_not_recorded(std::string_view output, std::string_view why) {
  return "cannot record the end of " + str(output) + ": " + str(why);
}

}  // namespace panrbh::notes
