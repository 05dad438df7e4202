/*
 * Asks the kernel or the C library afresh at each call and caches nothing; only
 * keep_running_on_write_failures changes the process.
 */
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/errno_posix.h"
#include "platform/system.h"

namespace panrbh::platform {

namespace {

double seconds(const rusage& usage) {
  // Microseconds become the fraction: 2 s and 500000 us give 2.5.
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

CpuTimes cpu_times() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return {seconds(self), seconds(children)};
}

int core_count() {
  // sysconf gives -1 on failure, which max turns into 1.
  return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

Result<std::string> executable_path() {
  constexpr const char* kSelf = "/proc/self/exe";
  std::string path(4096, '\0');
  ssize_t n = readlink(kSelf, path.data(), path.size());
  if (n <= 0) return Status("resolve", kSelf, last_errno());
  // readlink cuts a long target without an error, so a full buffer may hold a cut path; 4095 bytes
  // is the longest accepted.
  if (static_cast<size_t>(n) >= path.size()) {
    return Status("resolve", kSelf, std::make_error_code(std::errc::filename_too_long));
  }
  path.resize(static_cast<size_t>(n));
  return path;
}

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void keep_running_on_write_failures() {
  // With these two ignored, the write itself fails, with EPIPE or EFBIG.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace panrbh::platform
