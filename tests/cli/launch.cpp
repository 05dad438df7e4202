#include "cli/launch.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace panrbh::testing {

Launched::Launched(const LaunchOptions& opt) {
  int slave = -1;
  // An empty err_path gives the run a terminal as its standard error; otherwise that stream goes
  // to a file and master_ stays unused.
  if (opt.err_path.empty()) {
    if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    // Raw mode: the test sees the bytes the run wrote, without line-end translation.
    termios tio;
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, opt.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  if (slave >= 0) {
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addclose(&actions, slave);
    posix_spawn_file_actions_addclose(&actions, master_);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, opt.err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // The actions run in the order they were added, so relative output paths are resolved in the
  // test's own folder, before the change to opt.cwd.
  posix_spawn_file_actions_addchdir_np(&actions, opt.cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // Ignored and blocked signals survive an exec, so without this reset a test runner that ignores
  // SIGINT would pass that on to the run.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (opt.own_group) {
    // Group 0 makes the child's pid its group id, so kill(-pid) reaches the run and not the test.
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);

  std::vector<std::string> argv_text{PANRBH_BIN};
  argv_text.insert(argv_text.end(), opt.args.begin(), opt.args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.insert(env_text.end(), opt.env.begin(), opt.env.end());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int rc = posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // While the test held this end open, reading the master would never report that the last writer
  // had gone.
  if (slave >= 0) close(slave);
  if (rc != 0) throw std::runtime_error("cannot start panrbh");
}

Launched::~Launched() {
  // Once wait has reaped the child its pid may belong to another process, so only an unreaped
  // child is killed.
  if (status_ < 0 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

// Waits up to timeout_ms for the first bytes, then takes whatever else is ready without waiting.
// With no terminal it merely sleeps.
void Launched::drain(int timeout_ms) {
  if (master_ < 0) {
    if (timeout_ms > 0) poll(nullptr, 0, timeout_ms);
    return;
  }
  pollfd p{master_, POLLIN, 0};
  while (poll(&p, 1, timeout_ms) > 0) {
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return;  // EIO: no writer is left
    terminal_.append(buf, static_cast<size_t>(n));
    timeout_ms = 0;
  }
}

// Returns the exit status, or 128 plus the signal number: a run ended by SIGKILL (9) gives 137. On
// timeout it returns -1 and leaves the child running, so it can be called again.
int Launched::wait(int timeout_seconds) {
  if (status_ >= 0) return status_;
  // Time is taken from the clock, not counted in rounds: once no process holds the terminal
  // open, drain returns at once (a hang-up), and counted rounds would run out in moments.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto round_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    drain(50);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        round_end - std::chrono::steady_clock::now());
    if (left.count() > 0) poll(nullptr, 0, static_cast<int>(left.count()));
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // Picks up what the run wrote between the last round and its end.
      drain(0);
      return status_;
    }
  }
  return -1;
}

// A zombie counts as dead. The state letter follows the command name, which may itself hold
// parentheses, so the last ')' is sought: in "12 (a) b) S 1" the state is S.
bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// The entry must match a whole NAME=value string. A process that vanishes during the scan reads as
// empty and is passed over.
std::vector<pid_t> processes_with(const std::string& entry) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = proc.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(proc.path() / "environ", std::ios::binary);
    bool holds = false;
    for (std::string e; !holds && std::getline(in, e, '\0');) holds = e == entry;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (holds && process_alive(pid)) found.push_back(pid);
  }
  return found;
}

// A missing file gives no lines, so a log can be polled before the first tool creates it.
std::vector<std::string> file_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> lines_holding(const std::vector<std::string>& lines,
                                       const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

}  // namespace panrbh::testing

namespace panrbh::testing {

// The masks are hexadecimal with signal n at bit n - 1, so SIGTERM (15) is 0x4000. Both the
// process-wide and the thread's own set are looked at; a process that is gone gives false.
bool signal_pending(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("ShdPnd:", 0) != 0 && line.rfind("SigPnd:", 0) != 0) continue;
    unsigned long long mask =
        std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16);
    if (mask & (1ULL << (sig - 1))) return true;
  }
  return false;
}

ToolRig::ToolRig() {
  make_dir(dir_ / "bin");
  make_dir(dir_ / "in");
  make_dir(dir_ / "run");
  for (const char* tool : {"makeblastdb", "blastp", "mmseqs"}) {
    std::filesystem::create_symlink(std::string(PANRBH_FAKE_TOOLS) + "/tool_wrapper", bin(tool));
  }
  for (const char* strain : {"BuchBp", "BuchCc", "BuchSg"}) {
    std::string name = std::string(strain) + ".fasta";
    write_file(dir_ / ("in/" + name),
               read_file(std::string(PANRBH_FIXTURES) + "/tiny3/fasta/" + name));
  }
}

std::vector<std::string> ToolRig::env(const std::string& mode) const {
  return {"PANRBH_TOOL_LOG=" + log(), "PANRBH_TOOL_MODE=" + mode};
}

std::vector<std::string> ToolRig::calls(const std::string& tool) const {
  std::vector<std::string> found;
  for (const std::string& line : file_lines(log())) {
    size_t space = line.find(' ');
    // The trailing space keeps a longer tool name from matching. A line without a space gives npos
    // + 1, which wraps to 0 and is still a valid position.
    if (line.compare(space + 1, tool.size() + 1, tool + " ") == 0) found.push_back(line);
  }
  return found;
}

std::vector<pid_t> ToolRig::pids() const {
  std::vector<pid_t> found;
  // stoi stops at the space after the leading pid, and throws if a line does not start with a
  // number.
  for (const std::string& line : file_lines(log())) found.push_back(std::stoi(line));
  return found;
}

std::vector<std::string> ToolRig::args(const std::vector<std::string>& options) const {
  std::vector<std::string> a = options;
  for (const std::string& s : {input(), bin("makeblastdb"), bin("blastp")}) a.push_back(s);
  a.push_back("50");
  a.push_back("70");
  return a;
}

}  // namespace panrbh::testing
