// Shared by the POSIX implementations only: the guard of a runner's tools.
//
// Each tool leads a process group of its own, and the tool itself dies with panrbh (its parent
// death signal), but what the tool starts in its group (a script's programs, a workflow's steps)
// would outlive a panrbh that was killed outright. The guard is a small process forked from
// panrbh that holds one end of a socket. Each tool's group is registered with it before the tool
// runs (the child, between fork and exec, announces its own group, so no process of the tool
// exists unregistered) and withdrawn once the tool and what it left have ended. When the socket
// reaches its end, that is when panrbh ends, however it ends (exit, crash, SIGKILL, the
// out-of-memory killer), the guard kills every group still registered and exits. It ignores the
// signals of a terminal and of a plain kill, sits in a process group of its own (so a signal to
// panrbh's group does not reach it) and holds no file of panrbh's open (no pipe a caller reads to
// its end waits for it), so it ends a few milliseconds after panrbh at the latest; a runner that
// goes away closes the socket and waits for it, so a run that ends leaves no process behind.
//
// A group is withdrawn before its leader is reaped: while the leader is a zombie, no other
// process can take the group's number, so the guard never kills a stranger's group.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace panrbh::platform {

class ToolGuard {
 public:
  // The most groups the guard holds at once: it keeps them in a table of fixed size, as it may
  // not allocate (forked from a process with threads, it may make async-signal-safe calls only).
  static constexpr size_t kCapacity = 4096;

  ToolGuard() = default;
  ~ToolGuard();
  ToolGuard(const ToolGuard&) = delete;
  ToolGuard& operator=(const ToolGuard&) = delete;

  // Forks the guard unless it runs (again, when it was killed). 0, or the error number of the
  // failed start.
  int start();
  // The socket to pass to announce() in a child; closed on exec.
  int socket() const { return socket_; }
  // Registers the process group `group`. Async-signal-safe, for a child between fork and exec.
  // 0, or the error number.
  static int announce(int socket, pid_t group);
  // Withdraws the group once its processes have ended.
  void withdraw(pid_t group) const;

 private:
  int socket_ = -1;
  pid_t pid_ = -1;
};

}  // namespace panrbh::platform
