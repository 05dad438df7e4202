// The input check: what it refuses (exit 2, nothing created, the offender named on standard
// error) and what it lets through.
#include "run/input_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <ostream>

#include "support/scratch.h"

namespace panrbh::testing {
namespace {

// Entries of an input folder: name -> content. The content "<dir>" makes a sub-folder,
// "<fifo>" a named pipe and "<dangling>" a symbolic link to nothing.
using Entries = std::map<std::string, std::string>;

// The folder is made before its entries, and a map yields names in byte order with no name twice.
// The ASSERT lines end only this helper, not the test that called it, and they need a function
// that returns void.
void make_entries(const std::string& dir, const Entries& entries) {
  make_dir(dir);
  for (const auto& [name, content] : entries) {
    const std::string path = dir + "/" + name;
    // The markers are compared as whole contents, so a regular file whose text is exactly "<dir>",
    // "<fifo>" or "<dangling>" cannot be asked for; longer text that merely contains one is
    // written as it stands.
    if (content == "<dir>") {
      make_dir(path);
    } else if (content == "<fifo>") {
      // Opening a pipe for reading waits until somebody writes to it, so a check that opened this
      // entry before looking at its type would hang here instead of failing.
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    } else if (content == "<dangling>") {
      // The target is looked up beside the link, where no case puts an entry called "nowhere".
      // Opening the link therefore fails with "No such file or directory", even for root, who
      // could read a file whose mode forbids it.
      ASSERT_EQ(symlink("nowhere", path.c_str()), 0);
    } else {
      write_file(path, content);
    }
  }
}

// The name ends up in the test's own name, so it has to be unique in the suite and made of
// letters, digits and underscores only.
struct RefusalCase {
  std::string name;
  Entries entries;
  std::vector<std::string> told;  // pieces of standard error; "@" stands for the input folder
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusalCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

// Holds no state of its own: each case builds its folders afresh inside the test body.
class InputRefused : public ::testing::TestWithParam<RefusalCase> {};

// Runs the whole program, so the exit status and the two output streams are tested along with the
// check itself. The accepted cases further down call check_input directly instead.
TEST_P(InputRefused, ExitsTwoCreatesNothingAndNamesTheOffender) {
  const RefusalCase& c = GetParam();
  ScratchDir dir;
  make_entries(dir / "in", c.entries);
  // The run folder is a sibling of the input folder and starts empty, so the empty listing after
  // the run shows that the refusal came before any output was created there.
  make_dir(dir / "run");
  RunResult r = run_panrbh({dir / "in", "makeblastdb", "blastp", "50", "70"}, dir / "run");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(list(dir / "run"), std::vector<std::string>{});
  EXPECT_NE(r.err.find("What to do:"), std::string::npos) << r.err;
  // Taken by value because the loop below rewrites the piece. The pieces are looked for one by one
  // anywhere in the error text, so their order there is not tested.
  for (std::string piece : c.told) {
    // Puts the real input path in for each "@", starting again from the front until none is left;
    // a piece such as the one for "id_twice_in_one_file" has two. This relies on the path itself
    // holding no "@".
    for (size_t at; (at = piece.find('@')) != std::string::npos;) piece.replace(at, 1, dir / "in");
    EXPECT_NE(r.err.find(piece), std::string::npos) << "missing: " << piece << "\n" << r.err;
  }
}

// A valid neighbour for the file under test, so that the refusal can only come from the other
// entry. Since this takes the ID "ok1", a second file must use another one, as "same_strain_name"
// does with "ok2", or a repeated ID would be reported too.
const std::string kGood = ">ok1 fine\nMKV\n";

// Some cases rest on sums. Strain names of 118 and 119 bytes give 256 with the 19 bytes a search's
// log name adds; one of 243 gives 256 with 13 more. Clashes come from joining names: "a" against
// "a.vs.a" and the reverse both spell "a.vs.a.vs.a.out", and "a" with "b_c" spells the same as
// "a_b" with "c". Contents holding a NUL are built with an explicit length, because a plain
// literal would stop at that byte. The lambda at the end turns each case's name into the test's
// name.
INSTANTIATE_TEST_SUITE_P(
    Search, InputRefused,
    ::testing::Values(
        RefusalCase{"sub_folder", {{"A.fasta", kGood}, {"sub", "<dir>"}}, {"@/sub: is a folder"}},
        RefusalCase{"named_pipe",
                    {{"A.fasta", kGood}, {"pipe", "<fifo>"}},
                    {"@/pipe: is not a regular file"}},
        RefusalCase{"unreadable",
                    {{"A.fasta", kGood}, {"B.fasta", "<dangling>"}},
                    {"cannot read @/B.fasta: No such file or directory"}},
        RefusalCase{"empty_file",
                    {{"A.fasta", kGood}, {"B.fasta", ""}},
                    {"@/B.fasta: holds no protein record"}},
        RefusalCase{"stray_text",
                    {{"A.fasta", kGood}, {"notes.txt", "see the wiki\n"}},
                    {"@/notes.txt: holds no protein record"}},
        RefusalCase{"sequence_first",
                    {{"A.fasta", "\nMKV\n>p1\nMKV\n"}},
                    {"@/A.fasta line 2: sequence line before the first header line"}},
        RefusalCase{"id_empty",
                    {{"A.fasta", ">p1\nM\n>\nM\n> desc\nM\n>\tdesc\nM\n"}},
                    {"@/A.fasta line 3: empty protein ID", "@/A.fasta line 5: empty protein ID",
                     "@/A.fasta line 7: empty protein ID"}},
        RefusalCase{"id_twice_in_one_file",
                    {{"A.fasta", ">p1 one\nM\n>p2\nM\n>p1 again\nM\n"}},
                    {"@/A.fasta line 5: protein ID \"p1\" repeats @/A.fasta line 1"}},
        // The ID ends at a tab as well as at a space.
        RefusalCase{"id_in_two_files",
                    {{"A.fasta", ">p1 one\nM\n"}, {"B.fasta", ">q1\nM\n>p1\tother\nM\n"}},
                    {"@/B.fasta line 3: protein ID \"p1\" repeats @/A.fasta line 1"}},
        RefusalCase{"same_strain_name",
                    {{"A.fasta", kGood}, {"A.fasta.fasta", ">ok2\nM\n"}},
                    {"@/A.fasta and @/A.fasta.fasta: both give the strain name \"A\""}},
        RefusalCase{"tab_in_strain_name",
                    {{"A.fasta", kGood}, {"B\tC.fasta", ">b1\nM\n"}},
                    {"@/B\\tC.fasta: the strain name holds a tab, carriage return or line feed"}},
        RefusalCase{"line_feed_in_strain_name",
                    {{"A.fasta", kGood}, {"B\nC.fasta", ">b1\nM\n"}},
                    {"@/B\\nC.fasta: the strain name holds a tab"}},
        RefusalCase{"empty_strain_name",
                    {{"A.fasta", kGood}, {".fasta", ">b1\nM\n"}},
                    {"@/.fasta: gives an empty strain name"}},
        // Names the file system or BLAST+ reads otherwise: every search against them fails.
        RefusalCase{"dot_strain_names",
                    {{"A.fasta", kGood}, {"..fasta", ">d1\nM\n"}, {"...fasta", ">d2\nM\n"}},
                    {"@/..fasta: gives the strain name \".\", a name the file system keeps for "
                     "folders",
                     "@/...fasta: gives the strain name \"..\", a name the file system keeps for "
                     "folders"}},
        RefusalCase{"backslash_in_strain_name",
                    {{"A.fasta", kGood}, {"a\\b.fasta", ">b1\nM\n"}},
                    {"@/a\\b.fasta: the strain name holds a backslash, which BLAST+ reads as a "
                     "folder separator"}},
        RefusalCase{"database_ending_in_strain_name",
                    {{"x.pin.fasta", kGood},
                     {"y.pal", ">y1\nM\n"},
                     {"z.nin.fasta", ">z1\nM\n"},
                     {"w.nal.fasta", ">w1\nM\n"}},
                    {"@/x.pin.fasta: the strain name ends in \".pin\", which BLAST+ takes for "
                     "the ending of a database file's name",
                     "@/y.pal: the strain name ends in \".pal\"",
                     "@/z.nin.fasta: the strain name "
                     "ends in \".nin\"",
                     "@/w.nal.fasta: the strain name ends in \".nal\""}},
        // A search's files are named after both strains; its log's name is the longest.
        RefusalCase{"strain_names_too_long_together",
                    {{std::string(118, 'a') + ".fasta", kGood},
                     {std::string(119, 'b') + ".fasta", ">b1\nM\n"},
                     {"c.fasta", ">c1\nM\n"}},
                    {"@/" + std::string(118, 'a') + ".fasta + @/" + std::string(119, 'b') +
                     ".fasta: the strain names make a file name of 256 bytes, more than a file "
                     "name takes (255)"}},
        RefusalCase{"strain_name_too_long_alone",
                    {{std::string(243, 'a'), kGood}},
                    {"@/" + std::string(243, 'a') +
                     ": the strain name makes a file name of 256 "
                     "bytes, more than a file name takes (255)"}},
        RefusalCase{"same_hit_table",
                    {{"a.fasta", ">a1\nM\n"}, {"a.vs.a.fasta", ">aa1\nM\n"}},
                    {"@/a.fasta against @/a.vs.a.fasta and @/a.vs.a.fasta against @/a.fasta: "
                     "both searches give the hit-table name \"a.vs.a.vs.a.out\""}},
        RefusalCase{"same_hit_table_three_strains",
                    {{"a.fasta", ">a1\nM\n"},
                     {"a.vs.b.fasta", ">ab1\nM\n"},
                     {"b.vs.c.fasta", ">bc1\nM\n"},
                     {"c.fasta", ">c1\nM\n"}},
                    {"both searches give the hit-table name \"a.vs.b.vs.c.out\""}},
        // A vertical tab or a NUL in a header changes where the search tool ends the ID.
        RefusalCase{"control_byte_in_header",
                    {{"A.fasta", ">p1 x\nM\n>p2\x0b desc\nM\n>p3\x1b[0m\nM\n"}},
                    {"@/A.fasta line 3: control byte 0x0B in a header line",
                     "@/A.fasta line 5: control byte 0x1B in a header line"}},
        RefusalCase{"nul_in_header",
                    {{"A.fasta", std::string(">p1\0x\nM\n", 8)}},
                    {"@/A.fasta line 1: holds the byte 0x00 (NUL), so it is no FASTA text file"}},
        // A compressed file or a system file that happens to hold '>' is no strain.
        RefusalCase{
            "binary_file",
            {{"A.fasta", kGood}, {"B.fasta.gz", std::string("\x1f\x8b\x08\x00>x\x03\n\xff", 10)}},
            {"@/B.fasta.gz line 1: holds the byte 0x1F, so it is no FASTA text file"}},
        RefusalCase{"control_byte_in_sequence",
                    {{"A.fasta", ">p1\nMK\x0cV\n"}},
                    {"@/A.fasta line 2: holds the byte 0x0C, so it is no FASTA text file"}},
        RefusalCase{"same_pairing_file",
                    {{"a.fasta", ">a1\nM\n"},
                     {"a_b.fasta", ">ab1\nM\n"},
                     {"b_c.fasta", ">bc1\nM\n"},
                     {"c.fasta", ">c1\nM\n"}},
                    {"@/a.fasta + @/b_c.fasta and @/a_b.fasta + @/c.fasta: both strain pairs "
                     "give the pairing file name \"a_b_c.out\""}}),
    [](const auto& info) { return info.param.name; });

// A folder full of faults names the first few and counts the rest.
TEST(InputCheck, ShowsTheFirstFewOffenders) {
  ScratchDir dir;
  std::string text = ">p\nM\n";
  for (int i = 0; i < 20; ++i) text += ">p\nM\n";
  make_entries(dir / "in", {{"A.fasta", text}});
  std::string refusal = check_input(dir / "in", {"A.fasta"}).status().text();
  EXPECT_NE(refusal.find("(20 problems)"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("line 3: protein ID \"p\" repeats"), std::string::npos);
  // The remainder is worked out from the constant, so the test follows a change of the limit as
  // long as it stays below 20.
  EXPECT_NE(refusal.find("... and " + std::to_string(20 - kShownInputProblems) + " more"),
            std::string::npos)
      << refusal;
  EXPECT_EQ(refusal.find("line 41:"), std::string::npos);
}

struct FineCase {
  std::string name;
  Entries entries;
};
void PrintTo(const FineCase& c, std::ostream* os) {
  *os << c.name;
}

// A separate fixture from InputRefused, since a parameterised suite has one parameter type; this
// also lets both use the prefix "Search".
class InputAccepted : public ::testing::TestWithParam<FineCase> {};

TEST_P(InputAccepted, PassesTheCheck) {
  ScratchDir dir;
  make_entries(dir / "in", GetParam().entries);
  std::vector<std::string> names;
  // Names go in the map's order. The check gets the list from its caller, so an entry left out of
  // it would not be tested.
  for (const auto& e : GetParam().entries) names.push_back(e.first);
  platform::Result<InputCheck> checked = check_input(dir / "in", names);
  EXPECT_EQ(checked.status().text(), "");
  // Every file's digest is taken on the way.
  ASSERT_EQ(checked->digests.size(), names.size());
  // A SHA-256 digest has 256 bits, and at four bits per hexadecimal digit that makes 64
  // characters. With no entries there are no digests and the loop has nothing to test.
  for (const std::string& d : checked->digests) EXPECT_EQ(d.size(), 64u);
}

// The digest is that of the file's bytes, so the same content gives the same digest whatever
// the file's name, size or stamp, and one changed byte another.
TEST(InputCheck, DigestsTheContent) {
  ScratchDir dir;
  make_entries(dir / "in",
               {{"A.fasta", ">a1\nMKV\n"}, {"B.fasta", ">b1\nMKV\n"}, {"C.fasta", ">a1\nMKV\n"}});
  // C.fasta is left out here because it repeats the ID "a1" of A.fasta, and the two together would
  // be refused. It is checked in a call of its own below.
  platform::Result<InputCheck> checked = check_input(dir / "in", {"A.fasta", "B.fasta"});
  // ASSERT rather than EXPECT, because the digests read next exist only when the check succeeded.
  ASSERT_EQ(checked.status().text(), "");
  EXPECT_NE(checked->digests[0], checked->digests[1]);
  EXPECT_EQ(check_input(dir / "in", {"C.fasta"})->digests[0], checked->digests[0]);
  // An outside reference for the digest: sha256sum prints the 64 digits first and the file's name
  // after them, so only the front of its output is compared.
  EXPECT_EQ(run_program({"sha256sum", dir / "in/A.fasta"}, ".").out.substr(0, 64),
            checked->digests[0]);
}

// Each case sits just inside a rule. Two strain names of 118 bytes plus 19 make exactly 255. The
// IDs "p1" and "p1x" differ, so IDs are compared whole and not by their beginnings. The pairs of
// "a_b", "c" and "d" spell "a_b_c", "a_b_d" and "c_d", which are all different. "x.PIN" shows that
// the database endings are matched by case, and "x.pin.gz" that they count only at the end of the
// name. An empty list of files passes as well.
INSTANTIATE_TEST_SUITE_P(
    Search, InputAccepted,
    ::testing::Values(
        FineCase{"crlf", {{"A.fasta", ">p1 d\r\nMKV\r\n>p2\r\nGG\r\n"}}},
        FineCase{"no_final_line_feed", {{"A.fasta", ">p1\nMKV\n>p2\nGG"}}},
        FineCase{"stop_star", {{"A.fasta", ">p1\nMKV*\n"}}},
        FineCase{"tab_in_header", {{"A.fasta", ">p1\tkinase\tA\nMKV\n"}, {"B.fasta", ">p1x\nM\n"}}},
        FineCase{"blank_lines", {{"A.fasta", "\n\r\n  \n>p1\nMKV\n\n>p2\nG\n"}}},
        FineCase{"header_without_sequence", {{"A.fasta", ">p1\n>p2\nM\n"}}},
        FineCase{"underscores_without_clash",
                 {{"a_b.fasta", ">x1\nM\n"}, {"c.fasta", ">x2\nM\n"}, {"d.fasta", ">x3\nM\n"}}},
        // Near the names above, but read the same by the file system and BLAST+.
        FineCase{"dots_and_endings_that_are_names",
                 {{"....fasta", ">d1\nM\n"},
                  {".b.fasta", ">d2\nM\n"},
                  {"a..fasta", ">d3\nM\n"},
                  {"x.PIN.fasta", ">d4\nM\n"},
                  {"x.pinx.fasta", ">d5\nM\n"},
                  {"x.phr.fasta", ">d6\nM\n"},
                  {"x.pin.gz.fasta", ">d7\nM\n"}}},
        FineCase{"blanks_quotes_shell_bytes_percent_non_ascii",
                 {{"a b 'q\" & ; $ | %.fasta", ">e1\nM\n"},
                  {"\xc3\xa9 \xe4\xb8\xad.fasta", ">e2\nM\n"}}},
        FineCase{"strain_names_just_short_enough",
                 {{std::string(118, 'a') + ".fasta", ">f1\nM\n"},
                  {std::string(118, 'b') + ".fasta", ">f2\nM\n"}}},
        FineCase{"no_entries", {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace panrbh::testing
