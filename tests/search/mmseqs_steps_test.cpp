// How the fast search cuts its queries into chunks: one here, where MMseqs2 spreads one search
// over the cores, and on a cluster enough for the nodes to share even a small search, never more
// chunks than sequences; and the names the chunks' outputs take.
#include "search/mmseqs_steps.h"

#include <gtest/gtest.h>

#include "core/run_plan.h"

namespace panrbh {
namespace {

TEST(MmseqsSteps, CutsTheQueriesIntoChunksOnlyOnACluster) {
  struct Case {
    ExecutorKind executor;
    size_t sequences;
    size_t chunks;
  };
  const Case cases[] = {
      {ExecutorKind::Local, 1, 1},          {ExecutorKind::Local, 1000000, 1},
      {ExecutorKind::Slurm, 1, 1},          {ExecutorKind::Slurm, 2, 2},
      {ExecutorKind::Slurm, 4000, 2},       {ExecutorKind::Slurm, 12001, 4},
      {ExecutorKind::Slurm, 10000000, 256},
  };
  for (const Case& c : cases) {
    RunPlan plan;
    plan.options.executor = c.executor;
    EXPECT_EQ(query_chunks(plan, c.sequences), c.chunks) << c.sequences;
  }
  EXPECT_EQ(chunk_name(0, 1), "");
  EXPECT_EQ(chunk_name(1, 2), ".1");
}

TEST(MmseqsSteps, EachChunksStepsHaveOutputsOfTheirOwn) {
  RunPlan plan;
  const ToolOutput queries = subset_job(plan, ToolOutput(), "queries.1", "7\n", "q").output;
  const ToolOutput subjects = subset_job(plan, ToolOutput(), "subjects", "8\n", "s").output;
  const ToolOutput one = prefilter_job(plan, queries, subjects, ".1").output;
  const ToolOutput other = prefilter_job(plan, queries, subjects, ".0").output;
  EXPECT_NE(one.final_path, other.final_path);
  EXPECT_NE(one.record_path, other.record_path);
  EXPECT_NE(convertalis_job(plan, subjects, one, ".1").output.final_path,
            convertalis_job(plan, subjects, one, "").output.final_path);
  // A search in one chunk keeps the names of the search before chunks.
  EXPECT_EQ(convertalis_job(plan, subjects, one).output.final_path, mmseqs_work("hits.tsv"));
}

}  // namespace
}  // namespace panrbh
