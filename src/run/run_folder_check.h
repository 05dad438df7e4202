// The run must not write into its own input. It writes db/, blastout/, filter1/, filter2/,
// .panrbh/ and the tables into the run folder, so the input folder may be neither the run folder
// nor lie inside one of those folders (proteomes kept in a folder named db); and a run folder
// inside the input folder would have the run's own folders taken for strains. An input folder
// elsewhere in the run folder (run/proteomes) is fine. Paths are compared once every link, "."
// and ".." is resolved, so no spelling gets past the check.
#pragma once

#include <string>

#include "platform/status.h"

namespace panrbh {

// Ok when the input folder input and the run folder (the working directory) lie apart; else the
// refusal, one line that names both and says what to do. The run's own folders that already
// exist count by where they lead too, as one may be a link to elsewhere.
platform::Status check_run_folder(const std::string& input);

}  // namespace panrbh
