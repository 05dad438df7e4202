// The Windows file system services and file owners for real: the backslash in the run's paths,
// non-ASCII names through the wide-character API, byte order of listings, folders with their
// parents, files written byte for byte (no CR LF translation), atomic replacement, stamps for
// --resume, resolved paths, links and the run folder's lock.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/fs.h"
#include "win_support.h"

namespace panrbh::platform {
namespace {

using namespace wintest;

// The UTF-8 path of name inside the scratch folder. The name may hold separators itself, as in
// "db\\x".
std::string in(const Scratch& scratch, const std::string& name) {
  return join(utf8_path(scratch.path()), name);
}

// A failed ASSERT leaves only this helper, not the test that called it; the test goes on and fails
// later where it uses the file.
void put(const std::string& path, const std::string& content) {
  OutputFile out;
  ASSERT_TRUE(out.create(path).ok()) << path;
  ASSERT_TRUE(out.write(content).ok());
  ASSERT_TRUE(out.close().ok());
}

// A failed read comes back as its error text in parentheses, so a comparison that fails shows the
// reason. An empty file gives an empty string and cannot be mistaken for an error.
std::string get(const std::string& path) {
  Result<std::string> content = read_whole(path);
  return content.ok() ? *content : "(" + content.status().text() + ")";
}

TEST(WindowsPaths, AreJoinedAndCutAtTheBackslash) {
  EXPECT_EQ(kSeparator, '\\');
  EXPECT_EQ(join("db", "A"), "db\\A");
  EXPECT_EQ(join(".", "PG.tab.txt"), ".\\PG.tab.txt");
  EXPECT_EQ(join("C:\\in\\", "A.fasta"), "C:\\in\\\\A.fasta") << "a separator at the end stays";
  EXPECT_EQ(parent("blastout\\A.vs.B.out"), "blastout");
  EXPECT_EQ(parent(".panrbh\\partial\\db.A\\A"), ".panrbh\\partial\\db.A");
  // A bare name has an empty parent, not ".".
  EXPECT_EQ(parent("A.fasta"), "");

  struct Case {
    std::string path;
    bool absolute;
  };
  // A drive letter or a leading separator of either kind is enough. "C:" and "\\in" count as
  // absolute too, although Windows still resolves them against the current folder of the drive or
  // the current drive.
  const std::vector<Case> cases = {
      {"C:\\in", true},  {"c:/in", true}, {"C:", true},  {"\\\\server\\share", true},
      {"\\in", true},    {"/in", true},   {"in", false}, {".\\in", false},
      {"..\\in", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_absolute(c.path), c.absolute) << c.path;
}

TEST(WindowsFs, ListsNamesInByteOrder) {
  Scratch scratch;
  // Chosen so that byte order differs from a listing that ignores case or sorts numbers by value:
  // Z (5A) comes before a (61), A10 before A2, the blank (20) in "a b" before the dot (2E) in
  // "a.fasta", and the UTF-8 lead bytes C3 and E4 after all ASCII.
  const std::vector<std::string> names = {"b.fasta",
                                          "a.fasta",
                                          "\xC3\xA9t\xC3\xA9.fasta",
                                          "Z.fasta",
                                          "\xE4\xB8\xAD\xE6\x96\x87.fasta",
                                          "a b & 100%.fasta",
                                          ".hidden",
                                          "A10",
                                          "A2"};
  for (const std::string& n : names) put(in(scratch, n), "x");
  ASSERT_TRUE(make_dirs(in(scratch, "sub")).ok());
  Result<std::vector<std::string>> listing = list_dir(utf8_path(scratch.path()));
  ASSERT_TRUE(listing.ok()) << listing.status().text();
  EXPECT_EQ(*listing,
            (std::vector<std::string>{".hidden", "A10", "A2", "Z.fasta", "a b & 100%.fasta",
                                      "a.fasta", "b.fasta", "sub", "\xC3\xA9t\xC3\xA9.fasta",
                                      "\xE4\xB8\xAD\xE6\x96\x87.fasta"}));
  // A path written with / lists the same.
  std::string forward = utf8_path(scratch.path());
  for (char& c : forward) c = c == '\\' ? '/' : c;
  EXPECT_EQ(*list_dir(forward), *listing);

  // A missing folder and a plain file both have to fail with an error that names the path; an
  // empty list would pass for an empty folder.
  for (const std::string& bad : {in(scratch, "no such folder"), in(scratch, "a.fasta")}) {
    Result<std::vector<std::string>> failed = list_dir(bad);
    EXPECT_FALSE(failed.ok()) << bad;
    EXPECT_EQ(failed.status().text().rfind("list " + bad + ": ", 0), 0u) << failed.status().text();
  }
  // Windows reports . and .. even for an empty folder, so this also shows that they are left out.
  EXPECT_TRUE(list_dir(in(scratch, "sub"))->empty());
}

TEST(WindowsFs, MakesFoldersWithTheirParents) {
  Scratch scratch;
  const std::string deep = in(scratch, "db\\\xC3\xA9\\x y");
  EXPECT_TRUE(make_dirs(deep).ok());
  EXPECT_EQ(entry_kind(deep), EntryKind::Directory);
  EXPECT_TRUE(make_dirs(deep).ok()) << "an existing folder is fine";
  // Both separators in one path, and one at the end that must not count as a further, nameless
  // folder.
  EXPECT_TRUE(make_dirs(in(scratch, "mixed/sep\\arators/")).ok());
  EXPECT_EQ(entry_kind(in(scratch, "mixed\\sep\\arators")), EntryKind::Directory);
  // Relative to the current folder, as the run makes db and blastout.
  ScopedCurrentDir cwd(scratch.path());
  EXPECT_TRUE(make_dirs("blastout").ok());
  EXPECT_TRUE(make_dirs(join(".panrbh", "done")).ok());
  EXPECT_EQ(entry_kind(in(scratch, ".panrbh\\done")), EntryKind::Directory);

  put(in(scratch, "file"), "x");
  // The file stands once at the place of the folder itself and once at the place of its parent.
  // The error names the whole path asked for in both cases, not the part that was in the way.
  for (const std::string& bad : {in(scratch, "file"), in(scratch, "file\\below")}) {
    Status st = make_dirs(bad);
    EXPECT_FALSE(st.ok()) << bad;
    EXPECT_EQ(st.text().rfind("mkdir " + bad + ": ", 0), 0u) << st.text();
  }
  // The refused calls have left the file as it was.
  EXPECT_EQ(entry_kind(in(scratch, "file")), EntryKind::Regular);
  EXPECT_EQ(entry_kind(in(scratch, "missing")), EntryKind::Missing);
  // NUL is a device name in any folder, neither a file nor a folder.
  EXPECT_EQ(entry_kind("NUL"), EntryKind::Other);
}

TEST(WindowsFiles, AreWrittenAndReadByteForByte) {
  Scratch scratch;
  const std::string path = in(scratch, "PG.tab.txt");
  // Holds what text mode would change: a lone LF, a CR LF, and 1A (Ctrl-Z), which ends a file read
  // in text mode. The literal is cut after \x1A because the d that follows is a hex digit and
  // would become part of the escape.
  const std::string content =
      "UID\t\xC3\xA9\t\n1CG0001\ta\r\n\x1A"
      "d\n";
  put(path, content);
  EXPECT_EQ(read_file(from_utf8(path)), content);
  EXPECT_EQ(get(path), content);
  // The size counts bytes, not characters: é counts twice and the CR once, 22 in all.
  EXPECT_EQ(file_stamp(path)->size, static_cast<int64_t>(content.size()));

  // Reading in small pieces gives the same bytes.
  InputFile file;
  // With room for 3 bytes a call, the 22 bytes take at least eight reads, and some of them end in
  // the middle of the CR LF or next to the 1A.
  ASSERT_TRUE(file.open(path).ok());
  std::string pieces;
  char buf[3];
  while (size_t n = file.read(buf, sizeof buf)) pieces.append(buf, n);
  // The loop stops at a read of 0 bytes; the status tells the end of the file from a failed read.
  EXPECT_TRUE(file.read_status().ok());
  EXPECT_EQ(pieces, content);

  OutputFile out;
  ASSERT_TRUE(out.create(path).ok());
  EXPECT_FALSE(out.is_terminal());
  ASSERT_TRUE(out.close().ok());
  EXPECT_EQ(get(path), "") << "create truncates";

  // The InputFile is a temporary that is gone after this line, so the status has to carry its text
  // on its own.
  Status missing = InputFile().open(in(scratch, "missing.fasta"));
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.text().rfind("open " + in(scratch, "missing.fasta") + ": ", 0), 0u);
  EXPECT_EQ(missing.text().find(": error "), std::string::npos) << "a system text, not a number";
  Status nowhere = OutputFile().create(in(scratch, "no folder\\x.txt"));
  EXPECT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.text().rfind("create ", 0), 0u) << nowhere.text();
}

TEST(WindowsFs, ReplacesAFileInOneStep) {
  Scratch scratch;
  const std::string path = in(scratch, "\xC3\xA9.txt");
  put(path, "old\n");
  EXPECT_TRUE(replace_file(path, "new\n").ok());
  EXPECT_EQ(get(path), "new\n");

  // While a reader has the file open, MoveFileExW may refuse to replace it (Wine does, and so
  // does Windows without POSIX rename semantics). Either way the file is whole: the new content
  // or the old one, and no temporary file is left.
  InputFile reader;
  ASSERT_TRUE(reader.open(path).ok());
  Status while_read = replace_file(path, "newer\n");
  char buf[16];
  // The 4 bytes are "new\n"; "newer\n" would give 6, and the buffer has room for both.
  EXPECT_EQ(reader.read(buf, sizeof buf), 4u) << "the reader goes on with the old file";
  // Closed before the checks below, and so that the last replacement meets no open reader.
  reader.close();
  if (while_read.ok()) {
    EXPECT_EQ(get(path), "newer\n");
  } else {
    // Only the last step may be refused: the temporary file had been written by then, and the
    // check of the folder's names shows that it was removed again.
    EXPECT_EQ(while_read.operation(), "rename") << while_read.text();
    EXPECT_EQ(get(path), "new\n");
  }
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"\xC3\xA9.txt"});
  EXPECT_TRUE(replace_file(path, "newest\n").ok());
  EXPECT_EQ(get(path), "newest\n");

  // Into a folder that does not exist: an error naming the temporary file, nothing left behind.
  Status failed = replace_file(in(scratch, "none\\x.txt"), "x");
  // The temporary file is the target's path with .partial added. It lies in the same folder, so
  // the rename never has to cross to another volume.
  EXPECT_NE(failed.text().find("none\\x.txt.partial"), std::string::npos) << failed.text();
}

TEST(WindowsFs, RenamesOverFilesAndRemovesWhatIsThere) {
  Scratch scratch;
  put(in(scratch, "a.out"), "new");
  put(in(scratch, "b.out"), "old");
  EXPECT_TRUE(rename_file(in(scratch, "a.out"), in(scratch, "b.out")).ok());
  EXPECT_EQ(get(in(scratch, "b.out")), "new");
  EXPECT_EQ(entry_kind(in(scratch, "a.out")), EntryKind::Missing);
  ASSERT_TRUE(make_dirs(in(scratch, "d\xC3\xA9")).ok());
  // Folders are renamed by the same call as files.
  EXPECT_TRUE(rename_file(in(scratch, "d\xC3\xA9"), in(scratch, "e")).ok());
  EXPECT_EQ(entry_kind(in(scratch, "e")), EntryKind::Directory);
  Status st = rename_file(in(scratch, "missing"), in(scratch, "x"));
  EXPECT_EQ(st.text().rfind("rename " + in(scratch, "missing") + ": ", 0), 0u) << st.text();

  EXPECT_TRUE(remove_file(in(scratch, "b.out")).ok());
  EXPECT_EQ(entry_kind(in(scratch, "b.out")), EntryKind::Missing);
  // Clean-up can therefore be repeated without first asking what is still there; the next line
  // shows the same for a file whose folder is missing.
  EXPECT_TRUE(remove_file(in(scratch, "b.out")).ok()) << "a missing file counts as removed";
  EXPECT_TRUE(remove_file(in(scratch, "no folder\\x.txt")).ok());
  put(in(scratch, "e\\1"), "x");
  put(in(scratch, "e\\2"), "x");
  EXPECT_FALSE(remove_dir(in(scratch, "e")).ok()) << "a folder with files in it stays";
  // Takes the files directly in the folder away and then the folder, where remove_dir has just
  // refused. The call's effect is checked through entry_kind.
  remove_flat_dir(in(scratch, "e"));
  EXPECT_EQ(entry_kind(in(scratch, "e")), EntryKind::Missing);
  EXPECT_TRUE(remove_dir(in(scratch, "e")).ok()) << "a missing folder counts as removed";
}

TEST(WindowsFs, StampsChangeWithTheFile) {
  Scratch scratch;
  const std::string path = in(scratch, "A.fasta");
  put(path, ">p\nMK\n");
  std::optional<FileStamp> first = file_stamp(path);
  ASSERT_TRUE(first.has_value());
  // Three bytes for ">p\n" and three for "MK\n".
  EXPECT_EQ(first->size, 6);
  EXPECT_GT(first->mtime_ns / 1000000000, 1600000000) << "after 2020: the epoch is 1970's";

  // A write time set a day back shows in the stamp.
  HANDLE h = CreateFileW(from_utf8(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                         0, nullptr);
  // The handle asks for no sharing, which works because put has closed the file. The right to
  // write attributes is enough for SetFileTime and leaves the content and size alone.
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME ft;
  ULARGE_INTEGER t;
  GetSystemTimeAsFileTime(&ft);
  // FILETIME holds the time as two 32-bit halves. The subtraction is done on the joined 64-bit
  // value so that a borrow passes from the low half to the high one.
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  // FILETIME counts steps of 100 ns: 864000000000 of them are 86400 seconds, one day.
  t.QuadPart -= 864000000000ULL;
  ft.dwLowDateTime = t.LowPart;
  ft.dwHighDateTime = t.HighPart;
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
  CloseHandle(h);
  std::optional<FileStamp> second = file_stamp(path);
  ASSERT_TRUE(second.has_value());
  // The day was taken off the clock's time at that moment, not off the file's first stamp, so the
  // difference falls short of a day by the time between the two: one second in between gives
  // 86399. Hence the 5 seconds of leeway.
  EXPECT_NEAR(static_cast<double>(first->mtime_ns - second->mtime_ns) / 1e9, 86400.0, 5.0);
  EXPECT_FALSE(file_stamp(in(scratch, "missing")).has_value());
}

TEST(WindowsFs, ResolvesPathsAndTellsEntriesApart) {
  Scratch scratch;
  const std::string dir = in(scratch, "in \xC3\xA9");
  ASSERT_TRUE(make_dirs(dir).ok());
  put(join(dir, "A.fasta"), "x");
  put(join(dir, "B.fasta"), "x");
  ScopedCurrentDir cwd(scratch.path());

  Result<std::string> absolute = canonical_path(join(dir, "A.fasta"));
  ASSERT_TRUE(absolute.ok()) << absolute.status().text();
  EXPECT_TRUE(is_absolute(*absolute)) << *absolute;
  // Windows returns resolved paths with the prefix \\?\, which has to be taken off before the path
  // is used or shown as an ordinary one.
  EXPECT_EQ(absolute->find("\\\\?\\"), std::string::npos) << *absolute;
  for (const std::string& spelling : {std::string("in \xC3\xA9\\A.fasta"),
                                      std::string(".\\in \xC3\xA9\\..\\in \xC3\xA9\\A.fasta"),
                                      std::string("in \xC3\xA9/A.fasta")}) {
    // A relative path, one with . and .., and one with / all have to give the same string, so that
    // resolved paths can be compared as text.
    EXPECT_EQ(*canonical_path(spelling), *absolute) << spelling;
    EXPECT_TRUE(same_entry(spelling, join(dir, "A.fasta"))) << spelling;
  }
  EXPECT_FALSE(canonical_path("missing").ok());
  // Both files hold the same single byte, so equal content or size does not make two entries the
  // same.
  EXPECT_FALSE(same_entry(join(dir, "A.fasta"), join(dir, "B.fasta")));
  // An entry that does not exist is the same as no other; the answer is false, not an error.
  EXPECT_FALSE(same_entry(join(dir, "A.fasta"), "missing"));
  EXPECT_TRUE(same_entry(".", utf8_path(scratch.path())));
  EXPECT_EQ(*canonical_path("."), *current_dir());
}

TEST(WindowsFs, LinksReadAsTheirTarget) {
  Scratch scratch;
  // The target is given as a full path, so the link does not depend on the current folder.
  const std::string target = in(scratch, "in \xC3\xA9 & x\\A b.fasta");
  ASSERT_TRUE(make_dirs(parent(target)).ok());
  put(target, ">a1\nMK\n");
  const std::string link = in(scratch, "db.A.fasta");
  ASSERT_TRUE(make_link(target, link).ok());
  EXPECT_EQ(get(link), ">a1\nMK\n");
  // The link is reported as the kind of its target, so callers need no case of their own for
  // links.
  EXPECT_EQ(entry_kind(link), EntryKind::Regular);
  EXPECT_TRUE(remove_file(link).ok());
  EXPECT_EQ(get(target), ">a1\nMK\n") << "removing the link keeps the target";
  // The link's name was freed just above, so it is the missing target that makes this fail, not a
  // name already taken.
  EXPECT_FALSE(make_link(in(scratch, "missing"), link).ok());
}

// The lock of one run folder: a second holder is told the first one's process id, and the lock
// goes with its holder.
TEST(WindowsFs, FolderLockTellsTheHolder) {
  Scratch scratch;
  const std::string path = in(scratch, "lock");
  {
    FolderLock first;
    ASSERT_EQ(first.take(path), FolderLock::Outcome::Taken) << first.status().text();
    FolderLock second;
    // Both locks belong to this one process, so the lock is held by the object and not by the
    // process: a second take fails even here.
    EXPECT_EQ(second.take(path), FolderLock::Outcome::Busy);
    // The holder is told as the process id in decimal.
    EXPECT_EQ(second.holder(), std::to_string(GetCurrentProcessId()));
  }
  FolderLock again;
  EXPECT_EQ(again.take(path), FolderLock::Outcome::Taken) << "the lock went with its holder";
  FolderLock nowhere;
  // A lock that cannot be opened at all is kept apart from one that is held: Failed comes with a
  // status to report, Busy with a holder.
  EXPECT_EQ(nowhere.take(in(scratch, "no folder\\lock")), FolderLock::Outcome::Failed);
  EXPECT_EQ(nowhere.status().operation(), "open");
}

}  // namespace
}  // namespace panrbh::platform
