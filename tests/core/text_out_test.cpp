// An output written piece by piece is put in place whole or not at all, as a text written at once
// would be.
#include "core/text_out.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "support/scratch.h"

namespace panrbh {
namespace {

struct StreamCase {
  const char* name;
  std::function<void(const std::string& dir)> prepare;
  std::string failure;  // the status's text, "@" for the folder; empty when it is put in place
};

TEST(ReplacedFile, PutsTheTextInPlaceWholeOrLeavesTheOldFile) {
  const StreamCase cases[] = {
      {"whole", [](const std::string&) {}, ""},
      {"disk_full",
       [](const std::string& dir) {
         ASSERT_EQ(::symlink("/dev/full", (dir + "/out.txt.partial").c_str()), 0);
       },
       "write @/out.txt.partial: No space left on device"},
      {"temporary_name_taken",
       [](const std::string& dir) { testing::make_dir(dir + "/out.txt.partial/x"); },
       "create @/out.txt.partial: Is a directory"},
      {"folder_in_place",
       [](const std::string& dir) {
         std::remove((dir + "/out.txt").c_str());
         testing::make_dir(dir + "/out.txt/x");
       },
       "rename @/out.txt.partial: Is a directory"},
  };
  // Several blocks, and a last piece that fills none.
  std::string text;
  for (int i = 0; text.size() < 2 * ReplacedFile::kBlockBytes + 100; ++i) {
    text += "line " + std::to_string(i) + "\n";
  }
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    testing::write_file(dir / "out.txt", "old\n");
    c.prepare(dir.path());
    platform::Status st;
    {
      ReplacedFile out(dir / "out.txt");
      for (size_t at = 0; at < text.size(); at += 1000) out.append(text.substr(at, 1000));
      st = out.finish();
    }
    std::string want = c.failure;
    if (size_t at = want.find('@'); at != std::string::npos) want.replace(at, 1, dir.path());
    EXPECT_EQ(st.text(), want);
    if (c.failure.empty()) {
      EXPECT_EQ(testing::read_file(dir / "out.txt"), text);
      EXPECT_FALSE(testing::exists(dir / "out.txt.partial"));
    } else if (std::string(c.name) == "disk_full") {
      EXPECT_EQ(testing::read_file(dir / "out.txt"), "old\n");
      EXPECT_FALSE(testing::exists(dir / "out.txt.partial")) << "the temporary file goes";
    }
  }
}

TEST(ReplacedFile, AFileNotFinishedIsNotPutInPlace) {
  testing::ScratchDir dir;
  testing::write_file(dir / "out.txt", "old\n");
  {
    ReplacedFile out(dir / "out.txt");
    out.append("new\n");
  }
  EXPECT_EQ(testing::read_file(dir / "out.txt"), "old\n");
  EXPECT_FALSE(testing::exists(dir / "out.txt.partial"));
}

}  // namespace
}  // namespace panrbh
