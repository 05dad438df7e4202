// The progress line of a long run: on a terminal only, rewritten in place on standard error; plain
// lines with --progress; nothing with --quiet; never anything on standard output. The searches
// are slowed down (a second each before the real blastp) so that the search stage outlasts the
// progress line's one-second beat.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>

#include "cli/launch.h"

namespace panrbh::testing {
namespace {

const char* const kPlainOut =
    "请确保blastout、db、filter1、filter2文件夹全部删除再开始运行程序。\n"
    "请确保序列文件后缀名为.fasta。不能为.faa  fastq等格式\n"
    "开始生成blast数据库\n"
    "开始组合以下菌： [BuchBp BuchCc BuchSg]\n"
    "开始比对blastp(耗时较久)\n"
    "main over\n";

enum class Shown { InPlace, PlainLines, Nothing };

struct ProgressCase {
  std::string name;
  bool err_on_terminal;
  std::vector<std::string> options;
  Shown progress;
  bool summary;
};
void PrintTo(const ProgressCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgressOutput : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressOutput, OnStandardErrorOnlyAndOnlyWhenAsked) {
  const ProgressCase& c = GetParam();
  ToolRig rig;
  LaunchOptions opt;
  opt.args = rig.args(c.options);
  opt.cwd = rig.run();
  opt.env = rig.env("delay:1");
  opt.out_path = rig.path("out.txt");
  if (!c.err_on_terminal) opt.err_path = rig.path("err.txt");
  Launched run(opt);
  ASSERT_EQ(run.wait(), 0);
  EXPECT_EQ(read_file(rig.path("out.txt")), kPlainOut);
  const std::string err = c.err_on_terminal ? run.terminal() : read_file(rig.path("err.txt"));

  // "search: 2/6 done, 0 failed, 0:01 elapsed, about 0:02 left"
  const std::string line = R"(search: [0-6]/6 done, 0 failed, 0:0\d elapsed(, about 0:\d\d left)?)";
  // Every report of the search stage counts its six searches: none comes before they started.
  for (size_t at = err.find("search: "); at != std::string::npos;
       at = err.find("search: ", at + 1)) {
    EXPECT_TRUE(std::regex_search(err.substr(at), std::regex("^search: [0-6]/6 done")))
        << err.substr(at, 40);
  }
  switch (c.progress) {
    case Shown::InPlace: {
      EXPECT_TRUE(std::regex_search(err, std::regex("\r" + line + "\033\\[K"))) << err;
      EXPECT_EQ(err.find('\n' + std::string("search:")), std::string::npos) << err;
      // The line is wiped before the summary, which starts at the left margin.
      size_t summary = err.find("panrbh summary\n");
      ASSERT_NE(summary, std::string::npos) << err;
      EXPECT_EQ(err.rfind("\r\033[K", summary), summary - 4) << err;
      break;
    }
    case Shown::PlainLines:
      EXPECT_TRUE(std::regex_search(err, std::regex("(^|\n)" + line + "\n"))) << err;
      // The stage's closing line shows every search done.
      EXPECT_TRUE(std::regex_search(err, std::regex("\nsearch: 6/6 done, 0 failed, "))) << err;
      // The pairing and the grouping, which run no tools, count their pairing files: three
      // written, then three read.
      EXPECT_TRUE(std::regex_search(err, std::regex("\npairing: 3/3 done, 0 failed, "))) << err;
      EXPECT_TRUE(std::regex_search(err, std::regex("\ngrouping: 3/3 done, 0 failed, "))) << err;
      EXPECT_EQ(err.find('\r'), std::string::npos) << err;
      break;
    case Shown::Nothing:
      EXPECT_EQ(err.find("search:"), std::string::npos) << err;
      EXPECT_EQ(err.find('\r'), std::string::npos) << err;
      break;
  }
  if (c.summary) {
    EXPECT_NE(err.find("  run: complete, exit status 0\n"), std::string::npos) << err;
  } else {
    EXPECT_EQ(err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    LongRun, ProgressOutput,
    ::testing::Values(
        ProgressCase{"terminal", true, {}, Shown::InPlace, true},
        ProgressCase{"file", false, {}, Shown::Nothing, true},
        ProgressCase{"quiet_terminal", true, {"--quiet"}, Shown::Nothing, false},
        ProgressCase{"periodic_file", false, {"--progress=1"}, Shown::PlainLines, true},
        ProgressCase{"periodic_terminal", true, {"--progress=1"}, Shown::PlainLines, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace panrbh::testing
