// The bash completion reads options, their values and the kinds of the positional arguments from
// the --help text of the panrbh being completed. These cases run its function in bash the way
// bash calls it on Tab: with the real program (every option its help shows is offered, and
// every offered option is one the program takes), and with a stand-in whose help text shows the
// forms other options may take.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "run/cli.h"
#include "support/scratch.h"

namespace panrbh::testing {
namespace {

std::string quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Offer {
  std::vector<std::string> words;  // COMPREPLY, sorted
  std::string options;             // what the function set with compopt, one call a line
};

// Completes the last of words (as bash splits the line: "--a=b" is "--a", "=", "b") with
// command as the command word, in folder cwd.
Offer complete(const std::string& command, const std::vector<std::string>& words,
               const std::string& cwd) {
  std::string script = "source " + quoted(PANRBH_COMPLETION) +
                       "\n"
                       "compopt() { printf '%s\\n' \"$*\" >&2; }\n"
                       "COMP_WORDBREAKS=$' \\t\\n\"\\'><=;|&(:'\n"
                       "COMP_WORDS=(" +
                       quoted(command);
  for (const std::string& w : words) script += " " + quoted(w);
  script += ")\nCOMP_CWORD=" + std::to_string(words.size()) +
            "\n_panrbh\nfor w in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$w\"; done\n";
  RunResult r = run_program({"bash", "-c", script}, cwd);
  EXPECT_EQ(r.status, 0) << r.err;
  Offer offer;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) offer.words.push_back(line);
  std::sort(offer.words.begin(), offer.words.end());
  offer.options = r.err;
  return offer;
}

using Words = std::vector<std::string>;

// A run folder with two folders and two files to complete from.
void lay_out(const ScratchDir& dir) {
  make_dir(dir / "in");
  make_dir(dir / "index");
  write_file(dir / "in.txt", "");
  write_file(dir / "notes.txt", "");
}

// The options of a help text, read the plain way: the names at the start of every entry line
// (an indented line that begins with '-'), as in "  -h, --help  ..." or "  --jobs N  ...".
std::vector<std::string> options_in_help(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    size_t first = line.find_first_not_of(' ');
    if (first == 0 || first == std::string::npos || first > 8 || line[first] != '-') continue;
    std::istringstream words(line.substr(first));
    for (std::string w; words >> w && w[0] == '-';) {
      w = w.substr(0, w.find_first_of("[=,"));
      names.push_back(w);
    }
  }
  return names;
}

TEST(Completion, OffersEveryOptionTheHelpShowsAndOnlyOptionsPanrbhTakes) {
  ScratchDir dir;
  RunResult help = run_panrbh({"--help"}, dir.path());
  ASSERT_EQ(help.status, 0);
  const std::vector<std::string> shown = options_in_help(help.out);
  ASSERT_GT(shown.size(), 5u) << help.out;
  const Offer offer = complete(PANRBH_BIN, {"-"}, dir.path());
  for (const std::string& name : shown) {
    EXPECT_TRUE(std::count(offer.words.begin(), offer.words.end(), name) == 1 ||
                std::count(offer.words.begin(), offer.words.end(), name + "=") == 1)
        << "--help shows " << name << " but the completion does not offer it";
  }
  for (const std::string& name : offer.words) {
    std::string option = name.back() == '=' ? name + "1" : name;
    CommandLine cl = parse_command_line({"panrbh", option, "in", "mk", "bp", "50", "70"});
    if (const auto* bad = std::get_if<BadArguments>(&cl)) {
      EXPECT_EQ(bad->message.find("unknown option"), std::string::npos)
          << "the completion offers " << name << ": " << bad->message;
    }
  }
}

TEST(Completion, OffersWhatEachPlaceOfPanrbhsCommandLineTakes) {
  struct Case {
    Words words;
    Words offered;
  };
  const std::vector<Case> cases = {
      {{"--pro"}, {"--progress"}},
      {{"i"}, {"in", "index"}},                         // the input folder: folders only
      {{"--jobs", ""}, {}},                             // a number
      {{"--jobs", "3", "i"}, {"in", "index"}},          // the value is no argument
      {{"--jobs", "=", "3", "i"}, {"in", "index"}},     // nor is --jobs=3
      {{"in", "makebl"}, {"makeblastdb"}},              // a program on PATH, once
      {{"in", "./n"}, {"./notes.txt"}},                 // or a path
      {{"in", "makeblastdb", "blastp", "5"}, {}},       // the thresholds are numbers
      {{"in", "makeblastdb", "blastp", "50", ""}, {}},  //
      {{"in", "mk", "bp", "50", "70", ""}, {}},         // nothing after the fifth
      {{"in", "--q"}, {"--quiet"}},                     // options go anywhere
      {{"--", "--j"}, {}},                              // but not after --
      {{"--", "i"}, {"in", "index"}},                   //
      {{"--progress", "=", ""}, {}},                    // seconds
  };
  ScratchDir dir;
  lay_out(dir);
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    EXPECT_EQ(complete(PANRBH_BIN, c.words, dir.path()).words, c.offered) << line;
  }
}

TEST(Completion, ReadsTheFormsOptionsAndArgumentsTakeFromTheHelpText) {
  ScratchDir dir;
  lay_out(dir);
  write_script(dir / "tool", R"(#!/bin/sh
cat <<'EOF'
usage: tool [options] <input-dir> <out> <n>

Arguments:
  input-dir   folder of inputs
  out         file to write
  n           how many

Options:
  -h, --help     this text
  --mode a|b|c   how to run
  --db DIR       where the database is
  --log=FILE     log file
  --tool PATH    a program
  --color[=always|never]
                 colours
  --level N      a number
EOF
)");
  struct Case {
    Words words;
    Words offered;
    std::string options;
  };
  const std::vector<Case> cases = {
      {{"-"}, {"--color", "--db", "--help", "--level", "--log=", "--mode", "--tool", "-h"}, ""},
      {{"--lo"}, {"--log="}, "-o nospace\n"},
      {{"--mode", ""}, {"a", "b", "c"}, ""},
      {{"--mode", "b"}, {"b"}, ""},
      {{"--db", "i"}, {"in", "index"}, "-o filenames\n"},
      {{"--log", "=", "n"}, {"notes.txt"}, "-o filenames\n"},
      {{"--tool", "makebl"}, {"makeblastdb"}, "-o filenames\n"},
      {{"--color", "=", "n"}, {"never"}, ""},
      {{"--level", "3", "i"}, {"in", "index"}, "-o filenames\n"},
      {{"in", "n"}, {"notes.txt"}, "-o filenames\n"},
      {{"in", "out", ""}, {}, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    Offer offer = complete(dir / "tool", c.words, dir.path());
    EXPECT_EQ(offer.words, c.offered) << line;
    EXPECT_EQ(offer.options, c.options) << line;
  }
  // A command that does not run gets bash's own file name completion.
  Offer offer = complete(dir / "missing", {"i"}, dir.path());
  EXPECT_EQ(offer.words, Words{});
  EXPECT_EQ(offer.options, "-o default\n");
}

}  // namespace
}  // namespace panrbh::testing
