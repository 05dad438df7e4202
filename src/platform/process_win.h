// Starting a tool on Windows: through the system's cmd.exe /C with the command line from
// cmd_command_line, in the current folder, with the program's environment and the null device
// as standard input, output and error; the caller waits for the end. Every tool the runner
// starts lives in one job object that ends them all when the runner closes it, and also when
// the program itself ends, however it ends, so no tool outlives the run.
// A first version for the Windows platform layer: its interface will follow the POSIX
// ProcessRunner's once that is settled.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace panrbh::platform {

struct WindowsOutcome {
  enum class Kind { Exited, StartFailed };
  Kind kind = Kind::Exited;
  unsigned long code = 0;  // exit status of cmd.exe (that of the tool), or the start's error
  std::string program;     // argv[0] as given

  bool ok() const { return kind == Kind::Exited && code == 0; }
  // "exit status 1", "exit status 0xC000013A" for a status that is an NTSTATUS (a crash, a
  // Ctrl-C), "cannot start C:\x\tool.exe: <system text>"; empty for a clean exit.
  std::string error_text() const;
};

class WindowsToolRunner {
 public:
  // The exit status stop_all() gives the tools it ends: STATUS_CONTROL_C_EXIT, as if Ctrl-C
  // had ended them.
  static constexpr unsigned long kStoppedStatus = 0xC000013AUL;

  WindowsToolRunner();
  // Closing the job ends every tool still in it.
  ~WindowsToolRunner();
  WindowsToolRunner(const WindowsToolRunner&) = delete;
  WindowsToolRunner& operator=(const WindowsToolRunner&) = delete;

  // Runs argv[0] with argv[1..] and waits for its end. Safe to call from several threads.
  WindowsOutcome run(const std::vector<std::string>& argv);

  // Ends every tool still running and starts none from then on (run() reports
  // ERROR_OPERATION_ABORTED). Safe to call from any thread, a console handler's included.
  void stop_all();

 private:
  void* job_ = nullptr;  // HANDLE of the job object; null when it could not be made
  unsigned long job_error_ = 0;
  std::mutex mu_;
  bool stopping_ = false;
};

}  // namespace panrbh::platform
