// The cmd.exe command line, checked on any host against a model of how Windows reads it: the
// command interpreter's two passes (variable expansion, then ^, quotes and operators) and the
// C runtime's reading of the tool's own command line. tests/windows runs the same lines for
// real under Wine.
#include "platform/command_line_win.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/windows_command_model.h"

namespace panrbh::platform {
namespace {

using testing::awkward_arguments;
using testing::Interpreter;
using testing::read_argv;
using testing::run_cmd_model;

// Variables the model's cmd.exe knows: the usual ones, cmd's own dynamic ones, and names made
// to catch a stray pairing of % signs (variables named "PATH^" or " b^" could exist). Names
// that start with ^ are left out of cmd's environment by the process start.
std::optional<std::string> hostile_lookup(const std::string& name) {
  static const std::vector<std::string> defined = {
      "path", "cd",    "comspec", "temp", "errorlevel", "random", "date",
      "time", "path^", " b^",     "a",    "x",          "nope^",  "=c:"};
  std::string low;
  for (char c : name) low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& d : defined) {
    if (d == low) return "value of " + name;
  }
  return std::nullopt;
}

void expect_arrives(const std::vector<std::string>& argv) {
  std::optional<std::string> line = cmd_command_line(argv);
  ASSERT_TRUE(line.has_value());
  testing::CmdOutcome o = run_cmd_model(*line, Interpreter::Windows, hostile_lookup);
  ASSERT_EQ(o.problem, "") << *line;
  EXPECT_EQ(o.argv, argv) << *line;
}

TEST(QuoteArgument, FollowsTheStandardRules) {
  struct Case {
    std::string arg, quoted;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\tx", "\"tab\tx\""},
      {"a\"b", "a\\\"b"},
      {"a\\b", "a\\b"},
      {"a\\", "a\\"},
      {"a b\\", "\"a b\\\\\""},
      {"a b\\\\", "\"a b\\\\\\\\\""},
      {"a\\\"b", "a\\\\\\\"b"},
      {"a b\\\"c", "\"a b\\\\\\\"c\""},
      {"\\\\server\\share", "\\\\server\\share"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_argument(c.arg), c.quoted) << c.arg;
}

TEST(QuoteArgument, ReadsBackUnchanged) {
  for (const std::string& a : awkward_arguments()) {
    std::vector<std::string> got = read_argv("tool " + quote_argument(a));
    EXPECT_EQ(got, (std::vector<std::string>{"tool", a})) << quote_argument(a);
  }
}

TEST(CmdCommandLine, HasTheDocumentedForm) {
  std::optional<std::string> line =
      cmd_command_line({"C:\\Program Files\\NCBI\\blast+\\bin\\blastp.exe", "-db", "db\\A", "-out",
                        "blastout\\A.vs.B (1).out", "-evalue", "50%"});
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line,
            "cmd.exe /D /V:OFF /S /C \"^\"C:\\Program^ Files\\NCBI\\blast^+\\bin\\blastp.exe^\" "
            "-db db\\A -out ^\"blastout\\A.vs.B ^(1^).out^\" -evalue 50^%\"");
}

TEST(CmdCommandLine, EveryAwkwardArgumentArrivesAloneAndTogether) {
  const std::string tool = "C:\\Program Files (x86)\\a&b %PATH% !x! ^c\\blast;p,1=2.exe";
  for (const std::string& a : awkward_arguments()) expect_arrives({tool, a});
  std::vector<std::string> all = {tool};
  all.insert(all.end(), awkward_arguments().begin(), awkward_arguments().end());
  expect_arrives(all);
  // A % at the end of one argument and the start of the next pair across the blank.
  expect_arrives({"t.exe", "a%", "b%"});
  expect_arrives({"t.exe", "%", "x", "%"});
  expect_arrives({"\xC3\xA9\\%\xC3\xA9%.exe", "%\xC3\xA9"});
}

TEST(CmdCommandLine, RandomArgumentsFromAwkwardCharactersArrive) {
  const std::string alphabet = " \t\"\\%^&|<>()!=;,aPATHx:~\xC3";
  std::mt19937 gen(15);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> count(0, 4), length(0, 12);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> argv = {"C:\\tools\\t.exe"};
    for (int k = count(gen); k > 0; --k) {
      std::string a;
      for (int l = length(gen); l > 0; --l) {
        char c = alphabet[pick(gen)];
        a += c == '\xC3' ? std::string("\xC3\xA9") : std::string(1, c);  // é, whole
      }
      argv.push_back(a);
    }
    expect_arrives(argv);
    if (HasFailure()) return;
  }
}

TEST(CmdCommandLine, RefusesWhatCannotReachATool) {
  const std::vector<std::vector<std::string>> refused = {
      {},
      {""},
      {"C:\\a\"b.exe"},
      {"t.exe", std::string("a\0b", 3)},
      {"t.exe", "a\rb"},
      {"t.exe", "a\nb"},
      {"t\n.exe"},
  };
  for (const auto& argv : refused) {
    EXPECT_FALSE(cmd_command_line(argv).has_value()) << (argv.empty() ? "(none)" : argv[0]);
  }
}

// Wine's cmd.exe as observed (Wine 8): carets go before variables are expanded, an undefined
// name is passed over up to its closing %, and an expanded value is read again.
TEST(WineModel, ExpandsAsWineWasSeenTo) {
  auto lookup = [](const std::string& name) -> std::optional<std::string> {
    std::string low;
    for (char c : name) low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (low == "path") return std::string("C:\\windows\\system32;C:\\windows");
    if (low == "pct") return std::string("%");
    return std::nullopt;
  };
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"a%PATH%b",
       "aC:\\windows\\system32;C:\\windows"
       "b"},
      {"a%NOPE%PATH%", "a%NOPE%PATH%"},
      {"a%%PATH%%", "a%C:\\windows\\system32;C:\\windows%"},
      {"%PATH:~0,3%", "C:\\"},
      {"%PATH:~-3%", "ows"},
      {"%PATH:w=Q%", "C:\\QindoQs\\system32;C:\\QindoQs"},
      {"%PATH:x%", "%PATH:x%"},
      {"%PCT%PATH%PCT%",
       "C:\\windows\\system32;C:\\windows"
       "PCT%"},
      {"%PCT%PCT%PCT%", "%"},
      {"%\"%PATH%", "%\"%PATH%"},
      {"%~PATH%", "%~PATH%"},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::wine_expand(c.in, lookup), c.out) << c.in;
}

}  // namespace
}  // namespace panrbh::platform
