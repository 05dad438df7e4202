// Status and Result: a failure carries its reason, a system error's or a message, and is never
// taken for success.
#include "platform/status.h"

#include <gtest/gtest.h>

#include <vector>

namespace panrbh::platform {
namespace {

TEST(Status, AFailureIsToldByItsReasonAndNeverReadsAsSuccess) {
  struct Case {
    const char* name;
    Status status;
    bool ok;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"success", Status(), true, ""},
      {"a system call that did not fail", Status("open", "A.fasta", std::error_code()), true, ""},
      {"a system failure",
       Status("open", "A.fasta", std::make_error_code(std::errc::no_such_file_or_directory)), false,
       "open A.fasta: No such file or directory"},
      {"a failure told by its message", Status::failure("the input folder in cannot be used"),
       false, "the input folder in cannot be used"},
      // A message is what the failure says, not what makes it one.
      {"a failure with an empty message", Status::failure(""), false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.ok(), c.ok) << c.name;
    EXPECT_EQ(c.status.text(), c.text) << c.name;
  }
  const Status told = Status::failure("refused");
  EXPECT_FALSE(told.code());
  EXPECT_EQ(told.operation(), "");
}

TEST(Result, CarriesTheValueOrTheFailureThatSaysWhyThereIsNone) {
  Result<int> value = 7;
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, 7);
  Result<int> refused = Status::failure("no number here");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().text(), "no number here");
}

}  // namespace
}  // namespace panrbh::platform
