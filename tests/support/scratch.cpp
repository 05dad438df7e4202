/*
 * Gives tests their own folder, small file helpers and a way to run programs with captured output.
 * The two guard types undo their effect on destruction through error codes, so that cleanup does
 * not throw, while their constructors and the read and write helpers throw on failure. Program
 * runs go through run_program, which reports a failed start by a status of -1.
 */
#include "support/scratch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace panrbh::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp fills in the six X characters in place, so the template has to be a writable string,
  // and afterwards it holds the real path.
  std::string templ = std::string(tmp != nullptr ? tmp : "/tmp") + "/panrbh-test-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Tests take permissions away from folders; give them back so everything can be removed.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // The iterator opens a folder only on the increment after visiting it, so permissions added
    // here come in time for the descent.
    if (it->is_directory(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

WorkingDir::WorkingDir(const std::string& dir) {
  // Saved before the change, as the old directory could not be asked for afterwards.
  old_ = fs::current_path().string();
  fs::current_path(dir);
}

WorkingDir::~WorkingDir() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << content;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

bool installed(const std::string& tool) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    if (exists(dir + tool)) return true;
  }
  return false;
}

void make_dir(const std::string& path) {
  fs::create_directories(path);
}

std::vector<std::string> list(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // Directory iteration has no defined order; sorting gives tests the same list each time.
  std::sort(names.begin(), names.end());
  return names;
}

void write_script(const std::string& path, const std::string& body) {
  write_file(path, body);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& cwd,
                      const std::vector<std::string>& env) {
  // Output goes to files rather than pipes: a program that prints a lot cannot block on a full
  // pipe while the parent sits in waitpid, and the two streams stay apart.
  char out_templ[] = "/tmp/panrbh-out-XXXXXX";
  char err_templ[] = "/tmp/panrbh-err-XXXXXX";
  int out_fd = mkstemp(out_templ);
  int err_fd = mkstemp(err_templ);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions take effect in the child alone, in the order added, so the test process keeps
  // its own streams and working directory.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The inherited environment, with env's variables set on top.
  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // The name keeps its '=', so that setting "PATH=/x" replaces the inherited "PATH=" entry but
    // leaves "PATHEXT=" alone.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& mine : env) replaced = replaced || mine.rfind(name, 0) == 0;
    if (!replaced) vars.push_back(entry);
  }
  vars.insert(vars.end(), env.begin(), env.end());
  std::vector<char*> envp;
  // The pointers lead into the strings of vars, so vars has to be complete by now: a later
  // insertion could move the strings and leave envp dangling.
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t pid;
  RunResult result;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) {
    int status = 0;
    // A signal handled by the test process may interrupt the wait; it is then taken up again, or
    // the child's status would be lost.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // As in a shell, a program killed by SIGKILL (9) yields 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  close(out_fd);
  close(err_fd);
  // Opening the files by name reads them from the start, whatever offset the child's writes left
  // on the descriptors.
  result.out = read_file(out_templ);
  result.err = read_file(err_templ);
  unlink(out_templ);
  unlink(err_templ);
  return result;
}

RunResult run_panrbh(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv{PANRBH_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, cwd);
}

std::string python_with(const std::string& module) {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    // An interpreter that cannot be started (-1) and one whose import fails (nonzero) are both
    // passed over.
    if (run_program({python, "-c", "import " + module}, ".").status == 0) return python;
  }
  return {};
}

}  // namespace panrbh::testing
