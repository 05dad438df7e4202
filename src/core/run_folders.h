// Making a run folder: a failure is reported ("Error: " and the system's text) and the run goes on.
#pragma once

#include <string>

namespace panrbh {

class Console;

// Returns true when the folder exists afterwards.
bool make_run_folder(Console& console, const std::string& name);

}  // namespace panrbh
