// Loaded with LD_PRELOAD into a panrbh run by the tests of a crash while the run puts its outputs
// in place. The run renames files into the run folder and removes files from it by paths of the
// form "./NAME"; the K-th such call (K from $PANRBH_CRASH_AT_STEP, counted from 1) kills the
// process with SIGKILL instead of happening, as a power cut or the out-of-memory killer would.
// Other programs (the stand-in tools, which inherit the variable) and other paths pass through.
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>

namespace {

// Calls on files of the run folder itself so far (one process, one thread puts outputs in place).
long steps_seen = 0;

bool crash_now(const char* path) {
  const char* at = std::getenv("PANRBH_CRASH_AT_STEP");
  if (at == nullptr || std::strcmp(program_invocation_short_name, "panrbh") != 0) return false;
  if (std::strncmp(path, "./", 2) != 0 || std::strchr(path + 2, '/') != nullptr) return false;
  return ++steps_seen == std::strtol(at, nullptr, 10);
}

template <typename Fn>
Fn next_definition(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  if (crash_now(to)) raise(SIGKILL);
  static auto real = next_definition<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

extern "C" int unlink(const char* path) {
  if (crash_now(path)) raise(SIGKILL);
  static auto real = next_definition<int (*)(const char*)>("unlink");
  return real(path);
}
