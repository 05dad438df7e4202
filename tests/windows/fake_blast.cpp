// Stand-ins for BLAST+'s makeblastdb.exe and blastp.exe in Windows tests (built twice, with
// FAKE_MAKEBLASTDB or FAKE_BLASTP). Each accepts exactly the argument list the run passes, in
// its order, and fails with status 3 on any other, so that a test learns of a changed call.
//   makeblastdb -in SEQ -dbtype prot -out DB      copies SEQ to DB.pin; status 1 when SEQ holds
//                                                 a line ">fail_makeblastdb", 2 when SEQ cannot
//                                                 be read
//   blastp -db DB -query SEQ -out OUT -outfmt 6 -evalue 1e-3
//                                                 status 2 when DB.pin is missing; else writes
//                                                 OUT: a copy of the precomputed hit table of
//                                                 OUT's file name in the folder
//                                                 %PANRBH_FAKE_HITS%, or an empty table
// Each call first appends "<tool>\t<arg1>\t<arg2>...\n" (UTF-8) to %PANRBH_TOOL_LOG% when that
// is set, in one write, so that calls running at the same time do not mix their lines.
// With %PANRBH_FAKE_HANG% set to a folder, blastp writes half a line to OUT, then an empty file
// <process id>.pid into that folder, and waits until it is ended.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/utf16_win.h"

namespace {

using panrbh::platform::to_utf8;
using panrbh::platform::to_wide;

#if defined(FAKE_MAKEBLASTDB)
constexpr const char* kTool = "makeblastdb";
#elif defined(FAKE_BLASTP)
constexpr const char* kTool = "blastp";
#else
#error "define FAKE_MAKEBLASTDB or FAKE_BLASTP"
#endif

std::optional<std::string> read_file(const std::string& path) {
  HANDLE h = CreateFileW(to_wide(path)->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string all;
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) all.append(buf, n);
  CloseHandle(h);
  return all;
}

bool write_file(const std::string& path, const std::string& content, bool append) {
  HANDLE h = CreateFileW(to_wide(path)->c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         append ? OPEN_ALWAYS : CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == content.size();
}

std::optional<std::string> variable(const wchar_t* name) {
  std::wstring value(32767, L'\0');
  DWORD n = GetEnvironmentVariableW(name, value.data(), 32767);
  if (n == 0) return std::nullopt;
  value.resize(n);
  return to_utf8(value);
}

#if defined(FAKE_MAKEBLASTDB)
int makeblastdb(const std::vector<std::string>& a) {
  if (a.size() != 7 || a[1] != "-in" || a[3] != "-dbtype" || a[4] != "prot" || a[5] != "-out") {
    return 3;
  }
  std::optional<std::string> seq = read_file(a[2]);
  if (!seq) return 2;
  if (seq->rfind(">fail_makeblastdb", 0) == 0 ||
      seq->find("\n>fail_makeblastdb") != std::string::npos) {
    return 1;
  }
  return write_file(a[6] + ".pin", *seq, false) ? 0 : 4;
}

#else
std::string file_name(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int blastp(const std::vector<std::string>& a) {
  if (a.size() != 11 || a[1] != "-db" || a[3] != "-query" || a[5] != "-out" || a[7] != "-outfmt" ||
      a[8] != "6" || a[9] != "-evalue" || a[10] != "1e-3") {
    return 3;
  }
  if (!read_file(a[2] + ".pin")) return 2;
  if (!read_file(a[4])) return 3;
  if (std::optional<std::string> hang = variable(L"PANRBH_FAKE_HANG")) {
    if (!write_file(a[6], "half a hit", false)) return 4;
    if (!write_file(*hang + "\\" + std::to_string(GetCurrentProcessId()) + ".pid", "", false)) {
      return 4;
    }
    Sleep(INFINITE);
  }
  std::string hits;
  if (std::optional<std::string> dir = variable(L"PANRBH_FAKE_HITS")) {
    hits = read_file(*dir + "\\" + file_name(a[6])).value_or("");
  }
  return write_file(a[6], hits, false) ? 0 : 4;
}
#endif

}  // namespace

int main() {
  int argc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (wargv == nullptr) return 4;
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(to_utf8(wargv[i]));
  LocalFree(wargv);

  if (std::optional<std::string> log = variable(L"PANRBH_TOOL_LOG")) {
    std::string line = kTool;
    for (size_t i = 1; i < args.size(); ++i) line += "\t" + args[i];
    if (!write_file(*log, line + "\n", true)) return 4;
  }
#if defined(FAKE_MAKEBLASTDB)
  return makeblastdb(args);
#else
  return blastp(args);
#endif
}
