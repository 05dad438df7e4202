/*
 * Creates a folder the run writes into, turning a failure into a console line and a false return.
 */
#include "run/run_folders.h"

#include "platform/fs.h"
#include "run/console.h"

namespace panrbh {

bool make_run_folder(Console& console, const char* name) {
  if (int err = platform::make_dirs(name); err != 0) {
    console.fail("Error: " + platform::describe("mkdir", name, err));
    return false;
  }
  return true;
}

}  // namespace panrbh
