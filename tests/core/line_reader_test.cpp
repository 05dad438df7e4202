/*
 * Checks how text is cut into lines, from a file through LineReader and from memory through
 * for_each_line, and how lines are trimmed and tested for content. LineReader keeps the LF in its
 * piece and flags the last piece, which may be empty; for_each_line drops the LF and hands over no
 * empty line after a final one. The file cases go through read_all, which reads each file by copy
 * and by view and expects the same pieces.
 */
#include "core/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "support/scratch.h"

namespace panrbh {
namespace {

using Pieces = std::vector<std::pair<std::string, bool>>;

Pieces read_all(const std::string& content) {
  testing::ScratchDir dir;
  std::string path = dir / "f";
  testing::write_file(path, content);
  platform::InputFile in;
  EXPECT_TRUE(in.open(path).ok());
  LineReader reader(in);
  Pieces pieces;
  std::string piece;
  bool end = false;
  while (!end) {
    // The flag comes together with the last piece, so the piece is stored before the loop tests
    // end; for a file holding A and no LF, leaving first would lose the A.
    end = reader.next(piece);
    pieces.emplace_back(piece, end);
  }
  // A read after the end delivers one more empty piece with the end flag.
  EXPECT_TRUE(reader.next(piece));
  EXPECT_EQ(piece, "");

  // Reading without copies delivers the same pieces.
  platform::InputFile again;
  EXPECT_TRUE(again.open(path).ok());
  LineReader viewer(again);
  Pieces viewed;
  std::string_view view;
  end = false;
  while (!end) {
    end = viewer.next(view);
    // A view owns no bytes, so its text is copied before the next read.
    viewed.emplace_back(std::string(view), end);
  }
  EXPECT_EQ(viewed, pieces);
  return pieces;
}

struct ReaderCase {
  const char* name;
  std::string content;
  Pieces expected;
};

TEST(LineReader, DeliversPiecesEndingAtLf) {
  // Longer than three buffers, so one piece has to be joined from several fills.
  const std::string long_line(3 * LineReader::kBufferSize + 17, 'x');
  // With its LF this line is exactly kBufferSize bytes: the LF is the last byte of the first full
  // buffer, and the next line starts in a new one.
  const std::string at_buffer_edge(LineReader::kBufferSize - 1, 'y');
  const std::vector<ReaderCase> cases = {
      {"last line without LF", "A\nB", {{"A\n", false}, {"B", true}}},
      {"last line with LF", "A\n", {{"A\n", false}, {"", true}}},
      {"empty file", "", {{"", true}}},
      {"CR is an ordinary byte", "a\r\nb\r\n", {{"a\r\n", false}, {"b\r\n", false}, {"", true}}},
      {"blank lines", "\n\n", {{"\n", false}, {"\n", false}, {"", true}}},
      {"line longer than the buffer", long_line + "\nz", {{long_line + "\n", false}, {"z", true}}},
      {"LF exactly at the buffer's end",
       at_buffer_edge + "\nq\n",
       {{at_buffer_edge + "\n", false}, {"q\n", false}, {"", true}}},
  };
  for (const ReaderCase& c : cases) {
    EXPECT_EQ(read_all(c.content), c.expected) << c.name;
  }
}

TEST(LineReader, FileThatFailedToOpenDeliversOnlyTheEnd) {
  platform::InputFile never_opened;
  LineReader reader(never_opened);
  // The old text shows that next empties the piece even when there is nothing to read, so a loop
  // like the one in read_all ends after one empty piece.
  std::string piece = "stale";
  EXPECT_TRUE(reader.next(piece));
  EXPECT_EQ(piece, "");
}

// Blanks and tabs stay at the ends, and a CR between other bytes stays too; text of nothing but CR
// and LF becomes empty.
TEST(SeqTrim, RemovesCrAndLfAtBothEndsOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\r\nx\r\n\n", "x"}, {"\rx \r\n", "x "}, {"a\rb\n", "a\rb"}, {"\t\t", "\t\t"},
      {" x ", " x "},       {"\r\n\r\n", ""},   {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(seqTrim(in), out) << ::testing::PrintToString(in);
}

// The cases fit two rules: the trimmed test asks whether anything is left without the CR and LF at
// the ends, the raw test whether the piece has more than one byte. So x passes only the first, and
// CR LF only the second.
TEST(LineTests, TrimmedAndRawTestsDisagreeWhereTheyShould) {
  struct Case {
    std::string piece;
    bool trimmed;
    bool raw;
  };
  const std::vector<Case> cases = {
      {"\r\n", false, true},  // CR LF alone counts raw, not trimmed
      {"x", true, false},     // one byte without LF at the end of a file
      {"", false, false},     // the empty last piece
      {"\n", false, false},   // an empty line
      {"\t\n", true, true},   // a tab alone counts
      {"ab\n", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(passes_trimmed_test(c.piece), c.trimmed) << ::testing::PrintToString(c.piece);
    EXPECT_EQ(passes_raw_test(c.piece), c.raw) << ::testing::PrintToString(c.piece);
  }
}

TEST(ForEachLine, LinesOfTextInMemory) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\nb\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\n\nb\n\n", {"a", "", "b", ""}},
      {"a\r\n", {"a\r"}},  // a CR is the caller's to drop
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    EXPECT_TRUE(for_each_line(c.text, [&](std::string_view line) { lines.emplace_back(line); }));
    EXPECT_EQ(lines, c.lines) << ::testing::PrintToString(c.text);
  }
  // A line handler that answers false stops the walk there.
  std::vector<std::string> seen;
  // The line that stops the walk has already been handed over, so seen ends with stop and c is
  // never reached; the false result tells a stopped walk from a complete one.
  EXPECT_FALSE(for_each_line("a\nstop\nc\n", [&](std::string_view line) {
    seen.emplace_back(line);
    return line != "stop";
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "stop"}));
}

}  // namespace
}  // namespace panrbh
