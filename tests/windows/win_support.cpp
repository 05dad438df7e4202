#include "win_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/utf16_win.h"

namespace panrbh::wintest {

bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

fs::path own_folder() {
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  buf.resize(n);
  return fs::path(buf).parent_path();
}

std::string utf8_path(const fs::path& p) {
  return platform::to_utf8(p.native());
}

fs::path from_utf8(const std::string& text) {
  return fs::path(*platform::to_wide(text));
}

Scratch::Scratch() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  path_ = fs::temp_directory_path() / from_utf8("panrbh-" + std::to_string(GetCurrentProcessId()) +
                                                "-" + info->test_suite_name() + "." + info->name());
  fs::remove_all(path_);
  fs::create_directories(path_);
}

Scratch::~Scratch() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string install_echo(const Scratch& scratch, const std::string& folder) {
  fs::path dir = scratch.path() / from_utf8(folder);
  fs::create_directories(dir);
  fs::path tool = dir / L"arg echo.exe";
  fs::copy_file(own_folder() / L"arg_echo.exe", tool);
  return utf8_path(tool);
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(utf8_path(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool wait_for_file(const fs::path& file) {
  for (int i = 0; i < 1200; ++i) {
    std::error_code ec;
    if (fs::exists(file, ec) && fs::file_size(file, ec) > 0) return true;
    Sleep(50);
  }
  return false;
}

ScopedVariable::ScopedVariable(const std::wstring& name, const std::wstring& value) : name_(name) {
  SetEnvironmentVariableW(name.c_str(), value.c_str());
}

ScopedVariable::~ScopedVariable() {
  SetEnvironmentVariableW(name_.c_str(), nullptr);
}

ScopedCurrentDir::ScopedCurrentDir(const fs::path& dir) : old_(fs::current_path()) {
  fs::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ignored;
  fs::current_path(old_, ignored);
}

}  // namespace panrbh::wintest
