// Shared by the POSIX implementations only: errno as an error code.
#pragma once

#include <cerrno>
#include <system_error>

namespace panrbh::platform {

inline std::error_code errno_code(int err) {
  return {err, std::generic_category()};
}
inline std::error_code last_errno() {
  return errno_code(errno);
}

}  // namespace panrbh::platform
