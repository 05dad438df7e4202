// Looking a program up as a start would, and removing a scratch folder tree without following
// its links out of it.
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"
#include "support/scratch.h"

namespace panrbh::platform {
namespace {

using testing::ScratchDir;

TEST(FindProgram, FindsWhatAStartWouldRun) {
  ScratchDir dir;
  testing::write_file(dir / "plain", "#!/bin/sh\n");
  testing::write_script(dir / "tool", "#!/bin/sh\n");
  struct Case {
    std::string program;
    std::string found;  // empty: not found, with error
    std::string error;
  };
  const std::vector<Case> cases = {
      {dir / "tool", dir / "tool", ""},
      {dir / "plain", "", "Permission denied"},
      {dir.path(), "", "Permission denied"},
      {"/no/such/tool", "", "No such file or directory"},
      {"panrbh-no-such-tool", "", "No such file or directory"},
      {"", "", "No such file or directory"},
  };
  for (const Case& c : cases) {
    Result<std::string> r = find_program(c.program);
    EXPECT_EQ(r.ok(), c.error.empty()) << c.program;
    if (r.ok()) {
      EXPECT_EQ(*r, c.found);
    } else {
      EXPECT_EQ(error_text(r.status().code()), c.error) << c.program;
    }
    // What a start makes of the same program.
    ProcessOutcome start = SystemRunner().run({c.program});
    EXPECT_EQ(start.kind != ProcessOutcome::Kind::StartFailed, r.ok()) << c.program;
  }
  // A bare name is looked up on PATH.
  Result<std::string> sh = find_program("sh");
  ASSERT_TRUE(sh.ok());
  EXPECT_EQ(sh->substr(sh->rfind('/')), "/sh");
}

TEST(RemoveTree, RemovesEveryLevelAndNeverFollowsALink) {
  ScratchDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "tree/a/b");
  testing::write_file(dir / "tree/a/b/file", "x");
  testing::write_file(dir / "tree/top", "y");
  fs::create_directories(dir / "outside/kept");
  testing::write_file(dir / "outside/kept/file", "z");
  fs::create_directory_symlink(dir / "outside", dir / "tree/a/latest");
  fs::create_symlink(dir / "outside/kept/file", dir / "tree/link");
  EXPECT_TRUE(remove_tree(dir / "tree").ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
  EXPECT_EQ(testing::read_file(dir / "outside/kept/file"), "z");
  EXPECT_TRUE(remove_tree(dir / "tree").ok());  // missing: removed already
  EXPECT_FALSE(remove_tree("").ok());
}

}  // namespace
}  // namespace panrbh::platform
