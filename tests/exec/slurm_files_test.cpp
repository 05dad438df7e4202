// The bundle and end-marker files between a Slurm run and its tasks: whatever bytes the jobs
// hold arrive whole, and a file that is not whole is refused rather than half read.
#include "exec/slurm_files.h"

#include <gtest/gtest.h>

namespace panrbh::slurm {
namespace {

ToolJob job(std::vector<std::string> argv, size_t out_arg, size_t link_arg, ToolOutput::Kind kind,
            const std::string& name) {
  ToolJob j;
  j.argv = std::move(argv);
  j.out_arg = out_arg;
  j.link_arg = link_arg;
  j.output.kind = kind;
  j.output.name = name;
  j.output.final_path = "blastout/" + name;
  j.output.temp_path = ".panrbh/partial/" + name;
  j.output.record_path = ".panrbh/done/blastout/" + name;
  j.output.record = "arg\t" + name + "\ninput\tin/x\t12\t3.000000004\n";
  j.output.log_path = ".panrbh/logs/search." + name + ".txt";
  return j;
}

void expect_same(const ToolJob& a, const ToolJob& b) {
  EXPECT_EQ(a.argv, b.argv);
  EXPECT_EQ(a.out_arg, b.out_arg);
  EXPECT_EQ(a.link_arg, b.link_arg);
  EXPECT_EQ(a.output_on_stdout, b.output_on_stdout);
  EXPECT_EQ(a.retry_if_crashed, b.retry_if_crashed);
  EXPECT_EQ(a.env, b.env);
  EXPECT_EQ(a.output.kind, b.output.kind);
  EXPECT_EQ(a.output.name, b.output.name);
  EXPECT_EQ(a.output.final_path, b.output.final_path);
  EXPECT_EQ(a.output.temp_path, b.output.temp_path);
  EXPECT_EQ(a.output.record_path, b.output.record_path);
  EXPECT_EQ(a.output.record, b.output.record);
  EXPECT_EQ(a.output.log_path, b.output.log_path);
}

std::vector<ToolJob> awkward_jobs() {
  const std::string nul("a\0b", 3);
  std::vector<ToolJob> jobs = {
      job({"/opt/blast bin/blastp", "-query", "in/Buch \"Cc\" $HOME & 'x'.fasta", "-out",
           "blastout/x.vs.y.out"},
          4, ToolJob::kNoArg, ToolOutput::Kind::HitTable, "x.vs.y.out"),
      // Digits and colons where a length would stand, a line feed, a NUL, an empty argument.
      job({"mkdb", "12:34", "line\nfeed", nul, "", "5:"}, 0, 2, ToolOutput::Kind::Database,
          "3:x\n"),
      job({"\xe8\x8f\x8c"}, ToolJob::kNoArg, 0, ToolOutput::Kind::HitTable, ""),
      // An MMseqs2 step, whose output is a folder of files.
      job({"mmseqs", "prefilter", "q", "s", ".panrbh/partial/mmseqs.prefilter.1/prefilter.1"}, 4,
          ToolJob::kNoArg, ToolOutput::Kind::FileSet, "prefilter.1"),
  };
  // An aligner that answers on standard output, with its temporary files in the run folder.
  jobs[2].output_on_stdout = true;
  jobs[2].retry_if_crashed = true;
  jobs[2].env = {"TMPDIR=/runs/a b/.panrbh/tmp", "X=1:2\n" + nul, ""};
  jobs[1].env = {"TMPDIR=/r"};
  return jobs;
}

TEST(SlurmFiles, BundlesCarryEveryByteOfTheirJobs) {
  const std::vector<ToolJob> jobs = awkward_jobs();
  for (size_t begin = 0; begin <= jobs.size(); ++begin) {
    for (size_t end = begin; end <= jobs.size(); ++end) {
      std::optional<std::vector<ToolJob>> back = decode_jobs(encode_jobs(jobs, begin, end));
      ASSERT_TRUE(back) << begin << "-" << end;
      ASSERT_EQ(back->size(), end - begin);
      for (size_t i = begin; i < end; ++i) expect_same((*back)[i - begin], jobs[i]);
    }
  }
}

TEST(SlurmFiles, ABundleThatIsNotWholeIsRefused) {
  const std::string text = encode_jobs(awkward_jobs(), 0, 4);
  for (size_t cut = 0; cut < text.size(); ++cut) {
    EXPECT_FALSE(decode_jobs(text.substr(0, cut))) << "cut at " << cut;
  }
  EXPECT_FALSE(decode_jobs(text + "1:x")) << "a field too many";
  EXPECT_FALSE(decode_jobs("x" + text)) << "another file";
}

TEST(SlurmFiles, EndMarkersCarryKindErrorAndToolMessagesAndRefuseACutText) {
  std::vector<TaskEnd> ends(3);
  ends[0].job = 0;
  ends[1].job = 7;
  ends[1].end.kind = JobEnd::Kind::Failed;
  ends[1].end.error = "exit status 3";
  ends[1].end.log_tail = "BLAST query error: 7:x\nsecond line\n";
  ends[2].job = 12;
  ends[2].end.kind = JobEnd::Kind::Failed;
  ends[2].end.error = "rename .panrbh/partial/a\nb: No such file or directory";
  std::string text;
  for (const TaskEnd& e : ends) text += encode_end(e);

  std::optional<std::vector<TaskEnd>> back = decode_ends(text);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), ends.size());
  for (size_t i = 0; i < ends.size(); ++i) {
    EXPECT_EQ((*back)[i].job, ends[i].job);
    EXPECT_EQ((*back)[i].end.kind, ends[i].end.kind);
    EXPECT_EQ((*back)[i].end.error, ends[i].end.error);
    EXPECT_EQ((*back)[i].end.log_tail, ends[i].end.log_tail);
  }
  EXPECT_TRUE(decode_ends("") && decode_ends("")->empty());
  size_t whole = 0;
  for (size_t cut = 1; cut < text.size(); ++cut) {
    if (decode_ends(text.substr(0, cut))) ++whole;
  }
  // Only the ends of the first two markers are whole texts.
  EXPECT_EQ(whole, 2u);
}

}  // namespace
}  // namespace panrbh::slurm
