// The record of a job whose inputs were looked at once, before (a strain's file, for every search
// of it), is the record of inputs looked at as the job is made: a run that makes its searches
// when they run takes over what an earlier run recorded, and the other way round.
#include "core/finished_outputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/scratch.h"

namespace panrbh::testing {
namespace {

TEST(Records, InputsLookedAtOnceGiveTheSameRecord) {
  ScratchDir dir;
  WorkingDir cwd(dir.path());
  write_file("a.fasta", ">p1\nMK\n");
  const std::string here = platform::current_dir().value();
  struct Case {
    std::vector<std::string> argv;
    std::vector<RecordInput> inputs;
    std::string extra;
    std::string expected_lines;  // lines the record must hold, in order
  };
  const std::vector<Case> cases = {
      {{"blastp", "-db", "db/B", "-query", "a.fasta", "-out", "blastout/A.vs.B.out"},
       {{"a.fasta", "d1"}, {"b.fasta", ""}},
       "database\tB\tmissing\n",
       "arg\tblastp\narg\t-db\narg\tdb/B\narg\t-query\narg\tinput 0\narg\t-out\n"
       "arg\tblastout/A.vs.B.out\ninput\t0\t" +
           platform::join(here, "a.fasta") + "\t7\t"},
      // An input named twice, and one the arguments never name: numbered in the inputs' order.
      {{"tool", "b.fasta", "a.fasta", "b.fasta"},
       {{"a.fasta", ""}, {"b.fasta", "d2"}},
       "",
       "arg\ttool\narg\tinput 1\narg\tinput 0\narg\tinput 1\ninput\t0\t"},
  };
  for (const Case& c : cases) {
    const std::string record = make_record(c.argv, c.inputs, c.extra);
    const LookedAtInput first = look_at(c.inputs[0]);
    const LookedAtInput second = look_at(c.inputs[1]);
    EXPECT_EQ(make_record_of(c.argv, {&first, &second}, c.extra), record);
    EXPECT_EQ(record.rfind(c.expected_lines, 0), 0u) << record;
    EXPECT_NE(record.find("\ninput\t1\tb.fasta\tmissing\n" + c.extra), std::string::npos) << record;
    EXPECT_EQ(record.size() - record.rfind(c.extra), c.extra.size()) << record;
  }
}

}  // namespace
}  // namespace panrbh::testing
