// Looking a program up as a start would, removing a scratch folder tree without following its
// links out of it, telling whether one canonical path lies within another, and where the process
// works and lies.
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/process.h"
#include "platform/system.h"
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

// Canonical paths are compared folder by folder: a shared start of a name is no nesting.
TEST(PathWithin, ComparesWholeFolderNames) {
  struct Case {
    const char* inner;
    const char* outer;
    bool within;
  };
  const std::vector<Case> cases = {
      {"/data/run", "/data/run", true},
      {"/data/run/db", "/data/run", true},
      {"/data/run/a/b", "/data/run", true},
      {"/data/run2", "/data/run", false},
      {"/data/run.in/x", "/data/run", false},
      {"/data", "/data/run", false},
      {"/data/runs", "/data/run/", false},
      {"/anything", "/", true},
      {"/", "/data", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_within(c.inner, c.outer), c.within) << c.inner << " in " << c.outer;
  }
}

TEST(WhereTheProcessIs, WorkingFolderOrWhyThereIsNoneAndTheProgramsPath) {
  ScratchDir dir;
  testing::make_dir(dir / "here");
  {
    testing::WorkingDir in(dir / "here");
    Result<std::string> here = current_dir();
    ASSERT_TRUE(here.ok()) << here.status().text();
    EXPECT_TRUE(same_entry(*here, dir / "here")) << *here;
    // A working folder removed under the process has no path any more.
    std::filesystem::remove(dir / "here");
    Result<std::string> gone = current_dir();
    EXPECT_FALSE(gone.ok()) << *gone;
    EXPECT_EQ(gone.status().text(), "resolve .: No such file or directory");
  }
  Result<std::string> self = executable_path();
  ASSERT_TRUE(self.ok()) << self.status().text();
  EXPECT_TRUE(same_entry(*self, "/proc/self/exe")) << *self;
}

}  // namespace
}  // namespace panrbh::platform
