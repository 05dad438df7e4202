#include "run/progress.h"

#include <gtest/gtest.h>

namespace panrbh {
namespace {

TEST(Progress, RendersCountsElapsedAndTheTimeLeft) {
  struct Case {
    size_t done, total;
    long failed;
    long long seconds;
    std::string line;
  };
  const std::vector<Case> cases = {
      // Nothing done yet, or everything: no estimate.
      {0, 6, 0, 3, "search: 0/6 done, 0 failed, 0:03 elapsed"},
      {6, 6, 1, 75, "search: 6/6 done, 1 failed, 1:15 elapsed"},
      {0, 0, 0, 0, "search: 0/0 done, 0 failed, 0:00 elapsed"},
      // The time left is the mean time per finished job times the jobs left.
      {2, 6, 0, 10, "search: 2/6 done, 0 failed, 0:10 elapsed, about 0:20 left"},
      {1, 3, 2, 3599, "search: 1/3 done, 2 failed, 59:59 elapsed, about 1:59:58 left"},
      {900, 1000, 0, 90000,
       "search: 900/1000 done, 0 failed, 25:00:00 elapsed, about 2:46:40 left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        Progress::render("search", c.done, c.total, c.failed, std::chrono::seconds(c.seconds)),
        c.line);
  }
}

// Once the run was asked to stop, the line says what it waits for, not a time left that would
// run down to 0:00 and stay there while a tool hangs.
TEST(Progress, AStoppingRunTellsWhatItWaitsFor) {
  EXPECT_EQ(Progress::render_stopping("search", 2, std::chrono::seconds(95)),
            "search: stopping: waiting for 2 tools to end, 1:35 elapsed");
  EXPECT_EQ(Progress::render_stopping("databases", 1, std::chrono::seconds(3)),
            "databases: stopping: waiting for 1 tool to end, 0:03 elapsed");
}

}  // namespace
}  // namespace panrbh
