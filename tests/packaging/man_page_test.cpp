// The man page is made from --help at build time. These cases render pages with groff, the way
// man shows them, and check that every word of the help text reaches the page in its order:
// the built page against the program's own --help, and the converter against help texts that
// hold what troff would take for its own requests and escapes.
#include "man_page.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace panrbh::testing {
namespace {

// Words compared without case and without a trailing colon: the help's "Options:" is the page's
// heading OPTIONS.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) {
    for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (w.size() > 1 && w.back() == ':') w.pop_back();
    words.push_back(w);
  }
  return words;
}

std::vector<std::string> words_as_rendered(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The page as man shows it on a terminal, as plain text.
std::string render(const std::string& page) {
  ScratchDir dir;
  write_file(dir / "page.1", page);
  RunResult r = run_program({"groff", "-man", "-Tascii", "-P-cbou", "page.1"}, dir.path());
  EXPECT_EQ(r.status, 0) << "groff (Debian package groff-base) must be installed\n" << r.err;
  EXPECT_EQ(r.err, "");
  return r.out;
}

// The rendered sections that carry the help text: from SYNOPSIS up to SEE ALSO or the footer,
// without the headings the help text does not have.
std::string help_part(const std::string& rendered) {
  std::vector<std::string> lines = lines_of(rendered);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (!lines.empty()) lines.pop_back();  // the footer
  std::string out;
  bool in_help = false;
  for (const std::string& line : lines) {
    if (line == "SYNOPSIS") in_help = true;
    if (line == "SEE ALSO") break;
    if (!in_help || line == "SYNOPSIS" || line == "DESCRIPTION") continue;
    out += line + "\n";
  }
  return out;
}

// The help text's words without the "usage:" in front of the synopsis.
std::vector<std::string> help_words(const std::string& help) {
  std::vector<std::string> words = words_of(help);
  if (!words.empty() && words.front() == "usage") words.erase(words.begin());
  return words;
}

std::string section_of(const std::string& rendered, const std::string& heading) {
  std::string out;
  bool in = false;
  for (const std::string& line : lines_of(rendered)) {
    if (!line.empty() && line[0] != ' ') in = line == heading;
    if (in && line != heading) out += line + "\n";
  }
  return out;
}

TEST(ManPage, TheBuiltPageSaysWhatHelpSaysWithTheVersionAndASummary) {
  ScratchDir run;
  RunResult help = run_panrbh({"--help"}, run.path());
  RunResult version = run_panrbh({"--version"}, run.path());
  ASSERT_EQ(help.status, 0);
  ASSERT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("panrbh ") + PANRBH_VERSION + "\n");
  EXPECT_NE(help.out.find(std::string("panrbh ") + PANRBH_VERSION + " "), std::string::npos)
      << "the help text names the version";

  const std::string rendered = render(read_file(PANRBH_MAN_PAGE));
  EXPECT_EQ(words_of(help_part(rendered)), help_words(help.out))
      << "the man page is older than the help text or lost some of it:\n"
      << rendered;
  EXPECT_EQ(words_of(section_of(rendered, "NAME")),
            words_of("panrbh - builds a pan-genome table of reciprocal best BLAST hits"));
  std::vector<std::string> lines = lines_of(rendered);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind(version.out.substr(0, version.out.size() - 1), 0), 0u)
      << "the footer names the version: " << lines.back();
  EXPECT_NE(lines.front().find("PANRBH(1)"), std::string::npos) << lines.front();
  for (const std::string heading : {"ARGUMENTS", "OPTIONS", "EXIT STATUS", "SEE ALSO"}) {
    EXPECT_FALSE(section_of(rendered, heading).empty()) << heading;
  }
}

TEST(ManPage, KeepsEveryWordOfHelpTextsThatTroffCouldMisread) {
  struct Case {
    const char* name;
    std::string help;
    // Text the rendered page holds, blanks and line ends squeezed to one blank.
    std::vector<std::string> shows;
  };
  const std::vector<Case> cases = {
      {"lines that start like troff requests",
       "usage: tool [options] <in>\n\ntool 2.0 reads things.\n\nA paragraph with\n.SH in front"
       "\n'quoted at the start\nand a backslash \\fB in C:\\dir\\n of it.\n",
       {"A paragraph with .SH in front 'quoted at the start and a backslash \\fB in C:\\dir\\n of "
        "it."}},
      {"options with one blank before the description, and a long term on its own line",
       "usage: tool <in>\n\nOptions:\n  --jobs N       run N at once\n  --progress[=N] show "
       "progress\n  --a-very-long-option VALUE\n                 described below it\n  -h, "
       "--help     this text\n",
       {"OPTIONS", "--jobs N run N at once", "--progress[=N] show progress",
        "--a-very-long-option VALUE", "described below it", "-h, --help this text"}},
      {"a heading with text on its line, and a sentence ending in a colon",
       "usage: tool <in>\n\nExit status: 0 fine;\n1 not.\n\nThe tables are these:\n  one.txt   "
       "the first\n  two.txt   the second\n",
       {"EXIT STATUS", "0 fine; 1 not.", "The tables are these:", "one.txt the first"}},
      {"an example command kept as it stands",
       "usage: tool <in>\n\nExamples:\n  tool in -x\n  tool --y=2 in\n",
       {"EXAMPLES", "tool in -x", "tool --y=2 in"}},
      {"two synopsis lines",
       "usage: tool [options] <in>\n       tool --help\n\ntool does it.\n",
       {"tool [options] <in>", "tool --help", "tool - does it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = man::page_from_help(c.help, {"tool 2.0", "2024-05-06", "more"});
    const std::string rendered = render(page);
    EXPECT_EQ(words_of(help_part(rendered)), help_words(c.help)) << page << rendered;
    std::string squeezed;  // the words of the page, one blank apart
    for (const std::string& w : words_as_rendered(rendered)) squeezed += w + " ";
    for (const std::string& shown : c.shows) {
      EXPECT_NE(squeezed.find(shown), std::string::npos) << shown << "\n" << squeezed;
    }
  }
}

}  // namespace
}  // namespace panrbh::testing
