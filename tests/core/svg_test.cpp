// The SVG basics the pictures share: numbers, tick values and escaped text.
#include "core/svg.h"

#include <gtest/gtest.h>

#include <vector>

namespace panrbh {
namespace {

TEST(Svg, NumbersTicksAndEscapes) {
  EXPECT_EQ(number_text(2.5), "2.5");
  EXPECT_EQ(number_text(100), "100");
  EXPECT_EQ(number_text(-0.001), "0");
  EXPECT_EQ(nice_ticks(0, 530, 6, true), (std::vector<double>{0, 100, 200, 300, 400, 500, 600}));
  EXPECT_EQ(nice_ticks(0, 3, 6, true), (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(xml_text("a<b & \"c\""), "a&lt;b &amp; &quot;c&quot;");
}

}  // namespace
}  // namespace panrbh
