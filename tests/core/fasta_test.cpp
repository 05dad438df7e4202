// Protein FASTA as the outputs write it.
#include "core/fasta.h"

#include <gtest/gtest.h>

#include <string>

namespace panrbh {
namespace {

TEST(Fasta, WrapsAtSixtyColumns) {
  std::string out;
  append_wrapped(out, std::string(125, 'A'));
  EXPECT_EQ(out, std::string(60, 'A') + "\n" + std::string(60, 'A') + "\n" + "AAAAA\n");
  out.clear();
  append_wrapped(out, std::string(60, 'B'));
  EXPECT_EQ(out, std::string(60, 'B') + "\n");
  out.clear();
  append_wrapped(out, "");
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace panrbh
