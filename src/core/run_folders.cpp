/*
 * Creates a folder through the platform layer, turning a failure into a console line and false.
 */
#include "core/run_folders.h"

#include "core/console.h"
#include "core/messages.h"
#include "platform/fs.h"

namespace panrbh {

bool make_run_folder(Console& console, const std::string& name) {
  if (platform::Status st = platform::make_dirs(name); !st.ok()) {
    console.fail(kTagError, st);
    return false;
  }
  return true;
}

}  // namespace panrbh
