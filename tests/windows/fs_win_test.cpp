// The Windows file-system services and file owners for real: non-ASCII names through the
// wide-character API, byte order of listings, folders with parents, atomic replacement, file
// stamps, and files written byte for byte (no CR LF translation).
#include "platform/fs_win.h"

#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "win_support.h"

namespace panrbh::platform {
namespace {

using namespace wintest;

std::string in(const Scratch& scratch, const std::string& name) {
  return win::join(utf8_path(scratch.path()), name);
}

void put(const std::string& path, const std::string& content) {
  OutputFile out;
  ASSERT_EQ(out.create(path), 0) << path;
  ASSERT_EQ(out.write(content), 0);
  ASSERT_EQ(out.close(), 0);
}

std::string get(const std::string& path) {
  InputFile file;
  if (file.open(path) != 0) return "(cannot open)";
  std::string all;
  char buf[4096];
  int n;
  while ((n = _read(file.fd(), buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
  return all;
}

TEST(WindowsFs, ListsNamesInByteOrder) {
  Scratch scratch;
  const std::vector<std::string> names = {"b.fasta",
                                          "a.fasta",
                                          "\xC3\xA9t\xC3\xA9.fasta",
                                          "Z.fasta",
                                          "\xE4\xB8\xAD\xE6\x96\x87.fasta",
                                          "a b.fasta",
                                          "sub"};
  for (const std::string& n : names) put(in(scratch, n), "x");
  win::Listing listing = win::list_dir(utf8_path(scratch.path()));
  ASSERT_TRUE(listing.ok) << win::error_text(listing.err);
  EXPECT_EQ(listing.names, (std::vector<std::string>{"Z.fasta", "a b.fasta", "a.fasta", "b.fasta",
                                                     "sub", "\xC3\xA9t\xC3\xA9.fasta",
                                                     "\xE4\xB8\xAD\xE6\x96\x87.fasta"}));

  win::Listing missing = win::list_dir(in(scratch, "no such folder"));
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.err, 0);
}

TEST(WindowsFs, MakesFoldersWithTheirParents) {
  Scratch scratch;
  const std::string deep = in(scratch, "db\\\xC3\xA9\\x y");
  EXPECT_EQ(win::make_dirs(deep), 0);
  EXPECT_EQ(win::entry_kind(deep), win::EntryKind::Directory);
  EXPECT_EQ(win::make_dirs(deep), 0) << "an existing folder is fine";
  // Relative to the current folder, as the run makes .\db and .\blastout.
  ScopedCurrentDir cwd(scratch.path());
  EXPECT_EQ(win::make_dirs("blastout"), 0);
  EXPECT_EQ(win::entry_kind(in(scratch, "blastout")), win::EntryKind::Directory);

  put(in(scratch, "file"), "x");
  EXPECT_NE(win::make_dirs(in(scratch, "file")), 0);
  EXPECT_NE(win::make_dirs(in(scratch, "file\\below")), 0);
  EXPECT_EQ(win::entry_kind(in(scratch, "file")), win::EntryKind::Regular);
  EXPECT_EQ(win::entry_kind(in(scratch, "missing")), win::EntryKind::Missing);
}

TEST(WindowsFs, WritesBytesAsTheyAre) {
  Scratch scratch;
  const std::string path = in(scratch, "PG.tab.txt");
  const std::string content =
      "a\tb\nc\r\n\x1A"
      "d\n";
  put(path, content);
  EXPECT_EQ(get(path), content);
  EXPECT_EQ(win::file_stamp(path).size, content.size());
}

TEST(WindowsFs, ReplacesAFileInOneStep) {
  Scratch scratch;
  const std::string path = in(scratch, "\xC3\xA9.txt");
  put(path, "old\n");
  EXPECT_EQ(win::replace_file(path, "new\n"), "");
  EXPECT_EQ(get(path), "new\n");

  // While a reader has the file open, MoveFileExW may refuse to replace it (Wine does, and so
  // does Windows without POSIX rename semantics). Either way the file is whole: the new content
  // or the old one, and no temporary file is left.
  InputFile reader;
  ASSERT_EQ(reader.open(path), 0);
  std::string while_read = win::replace_file(path, "newer\n");
  char buf[16];
  EXPECT_EQ(_read(reader.fd(), buf, sizeof buf), 4) << "the reader goes on with the old file";
  reader.close();
  if (while_read.empty()) {
    EXPECT_EQ(get(path), "newer\n");
  } else {
    EXPECT_EQ(while_read.rfind("rename ", 0), 0u) << while_read;
    EXPECT_EQ(get(path), "new\n");
  }
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"\xC3\xA9.txt"});
  EXPECT_EQ(win::replace_file(path, "newest\n"), "");
  EXPECT_EQ(get(path), "newest\n");

  // Into a folder that does not exist: an error naming the file, nothing left behind.
  std::string failed = win::replace_file(in(scratch, "none\\x.txt"), "x");
  EXPECT_NE(failed.find("none\\x.txt.partial"), std::string::npos) << failed;
}

TEST(WindowsFs, RemovingAMissingFileIsNoError) {
  Scratch scratch;
  const std::string path = in(scratch, "x.txt");
  put(path, "x");
  EXPECT_EQ(win::remove_file(path), 0);
  EXPECT_EQ(win::entry_kind(path), win::EntryKind::Missing);
  EXPECT_EQ(win::remove_file(path), 0);
  EXPECT_EQ(win::remove_file(in(scratch, "no folder\\x.txt")), 0);
}

TEST(WindowsFs, StampsChangeWithTheFile) {
  Scratch scratch;
  const std::string path = in(scratch, "A.fasta");
  put(path, ">p\nMK\n");
  win::FileStamp first = win::file_stamp(path);
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.size, 6u);
  EXPECT_GT(first.seconds, 1600000000);  // a date after 2020, so the epoch shift is right
  EXPECT_GE(first.nanoseconds, 0);
  EXPECT_LT(first.nanoseconds, 1000000000);

  // A write time set a day back shows in the stamp.
  HANDLE h = CreateFileW(from_utf8(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                         0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME ft;
  ULARGE_INTEGER t;
  GetSystemTimeAsFileTime(&ft);
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  t.QuadPart -= 864000000000ULL;
  ft.dwLowDateTime = t.LowPart;
  ft.dwHighDateTime = t.HighPart;
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  CloseHandle(h);
  win::FileStamp second = win::file_stamp(path);
  EXPECT_NEAR(static_cast<double>(first.seconds - second.seconds), 86400.0, 5.0);
  EXPECT_FALSE(win::file_stamp(in(scratch, "missing")).ok);
}

}  // namespace
}  // namespace panrbh::platform
