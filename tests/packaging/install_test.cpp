// cmake --install of this build into a scratch prefix: every file lands where the system's tools
// look for it, with the content it was made from, and nothing else is installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/scratch.h"

namespace panrbh::testing {
namespace {

namespace fs = std::filesystem;

std::set<std::string> files_under(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

TEST(Install, PutsProgramManPageCompletionDocsAndExamplesWhereTheyBelong) {
  ScratchDir dir;
  const std::string prefix = dir / "usr";
  RunResult install = run_program(
      {CMAKE_COMMAND_PATH, "--install", PANRBH_BUILD_DIR, "--prefix", prefix}, dir.path());
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  const std::string source = PANRBH_SOURCE_DIR;
  // What lands where, and the file it is a copy of ("" when checked below).
  std::set<std::pair<std::string, std::string>> expected = {
      {"bin/panrbh", ""},
      {"share/man/man1/panrbh.1.gz", ""},
      {"share/bash-completion/completions/panrbh", source + "/packaging/panrbh.bash"},
      {"share/doc/panrbh/README.md", source + "/README.md"},
      {"share/doc/panrbh/copyright", source + "/packaging/copyright"},
  };
  for (const std::string& example : files_under(source + "/examples")) {
    expected.insert({"share/panrbh/examples/" + example, source + "/examples/" + example});
  }
  std::set<std::string> expected_files;
  for (const auto& [file, copy_of] : expected) expected_files.insert(file);
  EXPECT_EQ(files_under(prefix), expected_files);

  for (const auto& [file, copy_of] : expected) {
    if (copy_of.empty() || !exists(prefix + "/" + file)) continue;
    EXPECT_TRUE(read_file(prefix + "/" + file) == read_file(copy_of)) << file;
  }

  RunResult version = run_program({prefix + "/bin/panrbh", "--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("panrbh ") + PANRBH_VERSION + "\n");

  // Compressed without a name or a time in the header, as Debian wants it, from the built page.
  const std::string gz = read_file(prefix + "/share/man/man1/panrbh.1.gz");
  ASSERT_GT(gz.size(), 10u);
  EXPECT_EQ(gz.substr(0, 3), std::string("\x1f\x8b\x08", 3));
  EXPECT_EQ(gz[3] & 0x08, 0) << "the file name is in the gzip header";
  EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << "a time is in the gzip header";
  RunResult page = run_program({"gzip", "-dc", prefix + "/share/man/man1/panrbh.1.gz"}, dir.path());
  EXPECT_EQ(page.status, 0);
  EXPECT_TRUE(page.out == read_file(PANRBH_MAN_PAGE));
}

}  // namespace
}  // namespace panrbh::testing
