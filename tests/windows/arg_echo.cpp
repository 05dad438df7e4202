// A tool for the tests: writes the command line it was started with and the arguments
// CommandLineToArgvW reads from it into arg_echo.out in its working directory, in UTF-8:
//
//   <bytes>:<command line>\n
//   <bytes>:<argument>\n      for argv[0], argv[1], ...
//
// The byte count makes tabs, blanks and empty arguments unambiguous. Exits 0, or 2 when it
// cannot write the file. Environment variables change its end, so that the arguments stay
// untouched: ARG_ECHO_PRINT=1 writes "to standard output" and "to standard error" (each with a
// line feed) to those streams; ARG_ECHO_EXIT=n exits with status n; ARG_ECHO_HANG=1 writes its
// process id to arg_echo.pid and then waits until it is ended.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <charconv>
#include <string>

#include "platform/utf16_win.h"

namespace {

void add(std::string& out, std::wstring_view text) {
  std::string utf8 = panrbh::platform::to_utf8(text);
  out += std::to_string(utf8.size()) + ":" + utf8 + "\n";
}

bool write_file(const wchar_t* name, const std::string& content) {
  HANDLE file =
      CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == content.size();
}

std::string variable(const wchar_t* name) {
  wchar_t value[64];
  DWORD n = GetEnvironmentVariableW(name, value, 64);
  return n > 0 && n < 64 ? panrbh::platform::to_utf8(std::wstring_view(value, n)) : "";
}

}  // namespace

int main() {
  const wchar_t* line = GetCommandLineW();
  std::string out;
  add(out, line);
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(line, &argc);
  if (argv == nullptr) return 2;
  for (int i = 0; i < argc; ++i) add(out, argv[i]);
  LocalFree(argv);
  if (!write_file(L"arg_echo.out", out)) return 2;

  if (variable(L"ARG_ECHO_PRINT") == "1") {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "to standard output\n", 19, &written, nullptr);
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "to standard error\n", 18, &written, nullptr);
  }
  if (variable(L"ARG_ECHO_HANG") == "1") {
    if (!write_file(L"arg_echo.pid", std::to_string(GetCurrentProcessId()))) return 2;
    Sleep(INFINITE);
  }
  std::string exit_text = variable(L"ARG_ECHO_EXIT");
  int code = 0;
  std::from_chars(exit_text.data(), exit_text.data() + exit_text.size(), code);
  return code;
}
