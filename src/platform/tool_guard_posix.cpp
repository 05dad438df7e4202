#include "platform/tool_guard_posix.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace panrbh::platform {

namespace {

// A message to the guard: a group's number registers it, its negation withdraws it. The socket
// keeps each message whole, whichever thread or child sends it.
using Message = int32_t;

int send_message(int socket, Message m) {
  ssize_t n;
  do {
    n = send(socket, &m, sizeof m, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof m) ? 0 : n < 0 ? errno : EIO;
}

// Leaves the guard holding its socket, as descriptor 0, and nothing else: no file, pipe or
// terminal of panrbh's (nor another runner's socket) is kept open by it.
void keep_only(int socket) {
  if (socket != 0) dup2(socket, 0);
  if (close_range(1, ~0U, 0) != 0) {
    rlimit limit{};
    const rlim_t end = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                           ? limit.rlim_cur
                           : 65536;
    for (rlim_t fd = 1; fd < end; ++fd) close(static_cast<int>(fd));
  }
}

// The guard, in the forked child: async-signal-safe calls only, and no allocation.
[[noreturn]] void guard_main(int socket) {
  setpgid(0, 0);
  prctl(PR_SET_NAME, "panrbh-guard");
  // Signals of a terminal, a hangup or a plain kill would end it before its work; a fault of its
  // own still does.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP || sig == SIGSEGV || sig == SIGBUS || sig == SIGILL ||
        sig == SIGFPE || sig == SIGABRT || sig == SIGTRAP || sig == SIGSYS) {
      continue;
    }
    sigaction(sig, &ignore, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Nor does it hold the run folder (a disk to unmount) in use.
  const int moved = chdir("/");
  static_cast<void>(moved);
  keep_only(socket);

  pid_t groups[ToolGuard::kCapacity];
  size_t count = 0;
  while (true) {
    Message m = 0;
    const ssize_t n = recv(0, &m, sizeof m, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // panrbh has ended
    if (n != static_cast<ssize_t>(sizeof m) || m == 0 || m == INT32_MIN) continue;
    if (m > 0) {
      if (count < ToolGuard::kCapacity) groups[count++] = m;
      continue;
    }
    for (size_t i = 0; i < count; ++i) {
      if (groups[i] == -m) {
        groups[i] = groups[--count];
        break;
      }
    }
  }
  for (size_t i = 0; i < count; ++i) kill(-groups[i], SIGKILL);
  _exit(0);
}

}  // namespace

ToolGuard::~ToolGuard() {
  if (socket_ < 0) return;
  // The guard sees the end of its socket and exits; reaped here, it leaves nothing behind.
  close(socket_);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

int ToolGuard::start() {
  if (socket_ >= 0) {
    if (waitpid(pid_, nullptr, WNOHANG) == 0) return 0;
    // Someone killed it: the groups it held are on their own, the next ones get a new guard.
    close(socket_);
    socket_ = -1;
  }
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return errno;
  const pid_t pid = fork();
  if (pid == 0) guard_main(ends[1]);
  const int err = errno;
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    return err;
  }
  socket_ = ends[0];
  pid_ = pid;
  return 0;
}

int ToolGuard::announce(int socket, pid_t group) {
  return send_message(socket, static_cast<Message>(group));
}

void ToolGuard::withdraw(pid_t group) const {
  if (socket_ >= 0) static_cast<void>(send_message(socket_, -static_cast<Message>(group)));
}

}  // namespace panrbh::platform
