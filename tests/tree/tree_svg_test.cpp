// The tree picture: lengths to scale, one row per name, escaped text and the same bytes for the
// same tree.
#include "tree/tree_svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "tree/newick.h"

namespace panrbh {
namespace {

// Checks the SVG text of a tree by searching it as a string, without an XML parser. The tests
// parse Newick into a Tree, draw it with tree_svg, and use labels and attribute to get the leaf
// names and their positions back out. These helpers rely on the layout of the output: leaf names
// in the first group, attribute values in double quotes. A change to that layout can therefore
// break tests even when the picture looks the same.
Tree read(const std::string& text) {
  platform::Result<Tree> tree = parse_newick(text);
  EXPECT_TRUE(tree.ok()) << text << ": " << tree.status().text();
  return *tree;
}

struct Label {
  double x;
  double y;
  std::string text;
};

// The leading space in the search keeps "x" from matching the end of a longer attribute name. The
// offset then skips that space, the name, the equals sign and the quote: 4 characters for "x". An
// absent or unreadable value gives -1.
double attribute(const std::string& element, const std::string& name) {
  size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return -1;
  at += name.size() + 3;
  return parse_double(element.substr(at, element.find('"', at) - at)).value_or(-1);
}

// The leaf names: the <text> elements of the group that holds them.
std::vector<Label> labels(const std::string& svg) {
  std::vector<Label> out;
  size_t at = svg.find("<g ");
  size_t end = svg.find("</g>", at);
  // Also ends when no further <text is found, because npos is the largest size_t and so never
  // below end. Without any group both positions are npos and the result is empty.
  while ((at = svg.find("<text ", at)) < end) {
    size_t close = svg.find('>', at);
    size_t stop = svg.find("</text>", close);
    // Holds the opening tag only, so attribute cannot match inside the name itself. The name is
    // stored as written, with its XML escapes.
    std::string element = svg.substr(at, close - at);
    out.push_back({attribute(element, "x"), attribute(element, "y"),
                   svg.substr(close + 1, stop - close - 1)});
    at = stop;
  }
  return out;
}

// A caterpillar of n leaves with names of growing length.
Tree caterpillar(int n) {
  // Each turn wraps the text so far in a new pair of parentheses. After i = 1 it is
  // "(S0:0.01,S1_x:0.02):0.001", and n leaves nest n - 1 levels deep.
  std::string text = "S0:0.01";
  for (int i = 1; i < n; ++i) {
    text = "(" + text + ",S" + std::to_string(i) + "_" +
           std::string(static_cast<size_t>(i % 40), 'x') + ":0.0" + std::to_string(1 + i % 9) +
           "):0.001";
  }
  return read(text + ";");
}

TEST(ScaleBar, HasARoundLengthOfATenthToAQuarterOfTheDepth) {
  struct Case {
    double depth;
    double bar;
  };
  // The expected bar is the largest 1, 2 or 5 times a power of ten within a quarter of the depth.
  // For 0.45 the quarter is 0.1125, so 0.1 is chosen over 0.05.
  const std::vector<Case> cases = {
      {1, 0.2}, {0.5, 0.1},     {0.45, 0.1},     {0.8, 0.2}, {2, 0.5}, {4, 1},
      {10, 2},  {0.004, 0.001}, {0.0123, 0.002}, {37, 5},    {0, 0},   {-1, 0},
  };
  for (const Case& c : cases) {
    const double bar = scale_bar_length(c.depth);
    // The tolerance scales with the bar, so depths of 0 and -1 must give exactly 0.
    EXPECT_NEAR(bar, c.bar, c.bar * 1e-9) << c.depth;
    if (c.depth > 0) {
      EXPECT_GE(bar, c.depth / 10 * (1 - 1e-9)) << c.depth;
      EXPECT_LE(bar, c.depth / 4 * (1 + 1e-9)) << c.depth;
    }
  }
}

TEST(TreeSvg, DrawsLengthsToScaleAndNamesAtTheTips) {
  const std::string svg = tree_svg(read("(A:1,B:2,C:4);"), {"Core genes", "3 strains", "subst."});
  std::vector<Label> l = labels(svg);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].text, "A");
  EXPECT_EQ(l[2].text, "C");
  // Tips at 1, 2 and 4 from the root: C lies three times as far beyond A as B does.
  EXPECT_NEAR(l[2].x - l[0].x, 3 * (l[1].x - l[0].x), 0.02);
  // A depth of 4 gets a scale bar of 1, as long as the step from A to B.
  EXPECT_NE(svg.find(">1 subst.</text>"), std::string::npos) << svg;
  // Takes the last such path in the document to be the scale bar; a path drawn after it would be
  // measured instead.
  size_t bar = svg.rfind("<path d=\"M");
  ASSERT_NE(bar, std::string::npos);
  // Skips the 10 characters of the search text, so d starts with the bar's left x. The right x
  // stands between the H and the next M.
  const std::string d = svg.substr(bar + 10, svg.find('"', bar + 10) - bar - 10);
  const double x1 = parse_double(d.substr(0, d.find(' '))).value_or(-1);
  const size_t h = d.find('H');
  const double x2 = parse_double(d.substr(h + 1, d.find('M', h) - h - 1)).value_or(-1);
  EXPECT_NEAR(x2 - x1, l[1].x - l[0].x, 0.02) << d;
  EXPECT_NE(svg.find("<title>Core genes</title>"), std::string::npos);
  EXPECT_NE(svg.find(">3 strains</text>"), std::string::npos);
}

TEST(TreeSvg, EscapesNamesAndReplacesWhatXmlCannotHold) {
  const std::string svg =
      tree_svg(read("('<A&B>':1,'\"q\" ''x''':1,'M\xc3\xbcller \xe5\x90\x8d':1,'bad\x01\xff':1);"),
               {"T<1>", "", "s"});
  std::vector<Label> l = labels(svg);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0].text, "&lt;A&amp;B&gt;");
  EXPECT_EQ(l[1].text, "&quot;q&quot; &apos;x&apos;");
  EXPECT_EQ(l[2].text, "M\xc3\xbcller \xe5\x90\x8d");
  // The control character and the byte that is not valid UTF-8 become one question mark each,
  // while the valid multi-byte letters above pass unchanged.
  EXPECT_EQ(l[3].text, "bad??");
  EXPECT_NE(svg.find("<title>T&lt;1&gt;</title>"), std::string::npos);
  for (char c : svg) {
    unsigned char u = static_cast<unsigned char>(c);
    EXPECT_TRUE(u >= 0x20 || c == '\n') << static_cast<int>(u);
  }
}

TEST(TreeSvg, GivesEveryNameItsOwnRowAndGrowsWithTheTree) {
  for (int n : {4, 500}) {
    const std::string svg = tree_svg(caterpillar(n), {"t", "", "u"});
    std::vector<Label> l = labels(svg);
    ASSERT_EQ(l.size(), static_cast<size_t>(n));
    std::vector<double> ys;
    for (const Label& label : l) ys.push_back(label.y);
    // Sorted so that the gaps are measured between neighbouring rows, whatever order the names are
    // written in.
    std::sort(ys.begin(), ys.end());
    for (size_t i = 1; i < ys.size(); ++i) {
      EXPECT_GE(ys[i] - ys[i - 1], 14) << "rows closer than 12 px text allows";
    }
    // Looks for the closing bracket from <svg onwards, so that one in any text before it does not
    // cut the tag short.
    const double width = attribute(svg.substr(0, svg.find('>', svg.find("<svg"))), "width");
    const double height = attribute(svg.substr(0, svg.find('>', svg.find("<svg"))), "height");
    EXPECT_GT(height, ys.back() + 20) << "room below the last name for the scale bar";
    // The longest names end inside the picture (at most 0.64 em a character).
    for (const Label& label : l) {
      EXPECT_LT(label.x + static_cast<double>(label.text.size()) * 0.64 * 12, width) << label.text;
    }
  }
}

TEST(TreeSvg, GivesTheSameBytesForTheSameTree) {
  const std::string text = "((s0:0.1,s1:0.123456789):0.05,(s2:0.3,s3:1e-9)0.9:0.2,s4:0);";
  const TreePictureText words{"title", "sub", "unit"};
  const std::string a = tree_svg(read(text), words);
  EXPECT_EQ(tree_svg(read(text), words), a);
  // Numbers are written with a point and no exponent, whatever the lengths.
  for (size_t i = 1; i + 1 < a.size(); ++i) {
    // A digit, an e and then a digit or sign counts as an exponent; the input length 1e-9 would
    // show one if copied through. A colour code such as #1e3 would also trip this.
    if ((a[i] == 'e' || a[i] == 'E') && std::isdigit(static_cast<unsigned char>(a[i - 1]))) {
      EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(a[i + 1])) || a[i + 1] == '-' ||
                   a[i + 1] == '+')
          << a.substr(i - 1, 4);
    }
  }
  EXPECT_EQ(a.find("nan"), std::string::npos);
}

TEST(TreeSvg, DrawsDegenerateTrees) {
  // These trees have zero depth, a single leaf or no lengths, where scaling by the depth could
  // divide by zero.
  for (const char* text : {"(A:0,B:0,C:0);", "(A:1);", "A;", "(A,B);"}) {
    const std::string svg = tree_svg(read(text), {"t", "", "u"});
    // Searches the whole document, so the words passed in must not contain "nan" or "inf"
    // themselves.
    EXPECT_EQ(svg.find("nan"), std::string::npos) << text;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << text;
    EXPECT_FALSE(labels(svg).empty()) << text;
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  }
}

}  // namespace
}  // namespace panrbh
