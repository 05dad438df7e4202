// The presence/absence matrix beside the tree: rows in the tree's order and aligned with the
// names, columns core first, runs of present cells merged, wide tables shaded per column of
// pixels, class counts, and names from the input escaped.
#include "tree/matrix_svg.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "support/scratch.h"
#include "tree/newick.h"

namespace panrbh {
namespace {

// A table from strain names and, per group, the strains that hold it ("AC": strains 0 and 2 by
// letter).
PanTable table_of(const std::vector<std::string>& strains, const std::vector<std::string>& groups) {
  PanTable t;
  t.strains = strains;
  for (size_t g = 0; g < groups.size(); ++g) {
    std::vector<std::string> ids(strains.size());
    for (char c : groups[g]) {
      const size_t s = static_cast<size_t>(c - 'A');
      ids[s] = strains[s] + "_" + std::to_string(g);
    }
    t.add_row("G" + std::to_string(g), ids);
  }
  return t;
}

Tree read(const std::string& text) {
  platform::Result<Tree> tree = parse_newick(text);
  EXPECT_TRUE(tree.ok()) << tree.status().text();
  return *tree;
}

std::string attr(const std::string& element, const std::string& name) {
  size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  at += name.size() + 3;
  return element.substr(at, element.find('"', at) - at);
}

struct Segment {
  double x;
  double y;
  double width;
  double height;
  double opacity;
};

// The present cells: every "M x y h w ..." of the paths of class "present".
std::vector<Segment> present_segments(const std::string& svg) {
  std::vector<Segment> out;
  for (size_t at = 0; (at = svg.find("<path class=\"present\"", at)) != std::string::npos; ++at) {
    const std::string element = svg.substr(at, svg.find("/>", at) - at);
    const std::string opacity = attr(element, "fill-opacity");
    const double o = opacity.empty() ? 1 : parse_double(opacity).value_or(-1);
    const std::string d = attr(element, "d");
    for (size_t m = 0; (m = d.find('M', m)) != std::string::npos; ++m) {
      const size_t space = d.find(' ', m);
      const size_t h = d.find('h', space);
      const size_t v = d.find('v', h);
      const size_t back = d.find('h', v);
      out.push_back({parse_double(d.substr(m + 1, space - m - 1)).value_or(-1),
                     parse_double(d.substr(space + 1, h - space - 1)).value_or(-1),
                     parse_double(d.substr(h + 1, v - h - 1)).value_or(-1),
                     parse_double(d.substr(v + 1, back - v - 1)).value_or(-1), o});
    }
  }
  return out;
}

struct Name {
  std::string text;
  double y;
};

std::vector<Name> names(const std::string& svg) {
  std::vector<Name> out;
  size_t at = svg.find("<g class=\"names\"");
  const size_t end = svg.find("</g>", at);
  while ((at = svg.find("<text ", at)) < end) {
    const size_t close = svg.find('>', at);
    const size_t stop = svg.find("</text>", close);
    out.push_back({svg.substr(close + 1, stop - close - 1),
                   parse_double(attr(svg.substr(at, close - at), "y")).value_or(-1)});
    at = stop;
  }
  return out;
}

std::string svg_of(const PanTable& table, const Tree* tree) {
  platform::Result<std::string> svg = pangenome_matrix_svg(table, tree, "no tree here");
  EXPECT_TRUE(svg.ok()) << svg.status().text();
  return svg.ok() ? *svg : std::string();
}

TEST(MatrixOrder, RowsFollowTheTreeColumnsGoFromCoreDownWithTheTopRowsHoldingsFirst) {
  const PanTable table = table_of({"A", "B", "C", "D"}, {"A", "ABCD", "BC", "CD", "BD", "ABD"});
  const Tree tree = read("(D:1,(A:1,(B:1,C:1):1):1);");
  platform::Result<MatrixOrder> order = matrix_order(table, &tree);
  ASSERT_TRUE(order.ok()) << order.status().text();
  // Rows D, A, B, C.
  EXPECT_EQ(order->rows, (std::vector<size_t>{3, 0, 1, 2}));
  // 4 strains, then 3, then the pairs read from the top row down: BD and CD hold D, the top
  // row, and BD the third row B before CD's C; then BC; then A alone.
  EXPECT_EQ(order->columns, (std::vector<size_t>{1, 5, 4, 3, 2, 0}));

  platform::Result<MatrixOrder> plain = matrix_order(table, nullptr);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->rows, (std::vector<size_t>{0, 1, 2, 3}));
  // Rows A, B, C, D: ABD holds A; among the pairs BC and BD share B, then C decides.
  EXPECT_EQ(plain->columns, (std::vector<size_t>{1, 5, 2, 4, 3, 0}));
}

TEST(MatrixOrder, ATreeThatIsNotOverTheTablesStrainsIsRefused) {
  const PanTable table = table_of({"A", "B", "C"}, {"ABC"});
  for (const char* newick : {"(A,B,X);", "(A,B);", "(A,B,C,A);", "(A,(B,(C,D)));"}) {
    const Tree tree = read(newick);
    platform::Result<MatrixOrder> order = matrix_order(table, &tree);
    EXPECT_FALSE(order.ok()) << newick;
    EXPECT_FALSE(order.status().text().empty());
  }
}

TEST(MatrixSvg, EachRowShowsItsStrainsRunsBesideItsNameOneRectanglePerRun) {
  // Strain B holds groups 0-2 and 4 of the columns, so two runs; A holds all, one run.
  const PanTable table =
      table_of({"A", "B", "C"}, {"ABC", "AB", "AB", "AC", "AB", "A", "AC", "A", "A", "A"});
  const Tree tree = read("((C:0.2,B:0.1):0.1,A:0.3);");
  const std::string svg = svg_of(table, &tree);
  platform::Result<MatrixOrder> order = matrix_order(table, &tree);
  ASSERT_TRUE(order.ok());
  const std::vector<Name> shown = names(svg);
  ASSERT_EQ(shown.size(), 3u);
  std::vector<Segment> segments = present_segments(svg);
  ASSERT_FALSE(segments.empty());
  double left = segments.front().x;
  for (const Segment& s : segments) left = std::min(left, s.x);
  for (size_t r = 0; r < 3; ++r) {
    const std::string& strain = table.strains[order->rows[r]];
    EXPECT_EQ(shown[r].text, strain);
    // The runs expected from the column order, in columns.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t c = 0; c < order->columns.size(); ++c) {
      if (!table[order->columns[c]].present(order->rows[r])) continue;
      if (!runs.empty() && runs.back().second == c) {
        runs.back().second = c + 1;
      } else {
        runs.push_back({c, c + 1});
      }
    }
    // The segments whose row band holds the name's line.
    std::vector<std::pair<double, double>> drawn;
    for (const Segment& s : segments) {
      if (s.y <= shown[r].y && shown[r].y < s.y + s.height) drawn.push_back({s.x - left, s.width});
    }
    ASSERT_EQ(drawn.size(), runs.size()) << strain;
    const double width = 16;  // 10 groups: the widest columns
    for (size_t k = 0; k < runs.size(); ++k) {
      EXPECT_DOUBLE_EQ(drawn[k].first, static_cast<double>(runs[k].first) * width) << strain;
      EXPECT_DOUBLE_EQ(drawn[k].second, static_cast<double>(runs[k].second - runs[k].first) * width)
          << strain;
    }
  }
  // Names top down in the tree's order: C and B, then A.
  EXPECT_LT(shown[0].y, shown[1].y);
  EXPECT_LT(shown[1].y, shown[2].y);
  EXPECT_NE(svg.find("<path class=\"tree\""), std::string::npos);
  EXPECT_NE(svg.find("rows in the order of the core-genome tree"), std::string::npos);
}

TEST(MatrixSvg, WithoutATreeTheRowsAreInTableOrderAndTheNoteSaysWhy) {
  const PanTable table = table_of({"Z", "A", "M"}, {"ABC", "A"});
  const std::string svg = svg_of(table, nullptr);
  const std::vector<Name> shown = names(svg);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, "Z");
  EXPECT_EQ(shown[1].text, "A");
  EXPECT_EQ(shown[2].text, "M");
  EXPECT_EQ(svg.find("class=\"tree\""), std::string::npos);
  EXPECT_NE(svg.find("rows in table order (no tree here)"), std::string::npos);
}

TEST(MatrixSvg, MoreGroupsThanPixelsShareColumnsShadedByTheShareHeld) {
  // 2,500 groups, three to a column of pixels (834 columns, the last of one group). Each group
  // is held by one strain: A's 1,001 first, then B's 1,499. Column 333 holds two of A's and one
  // of B's.
  std::vector<std::string> groups(1001, "A");
  groups.resize(2500, "B");
  const PanTable table = table_of({"A", "B"}, groups);
  EXPECT_EQ(groups_per_pixel_column(1200), 1u);
  EXPECT_EQ(groups_per_pixel_column(2500), 3u);
  const std::string svg = svg_of(table, nullptr);
  const std::vector<Name> shown = names(svg);
  ASSERT_EQ(shown.size(), 2u);
  std::vector<Segment> segments = present_segments(svg);
  double left = segments.front().x;
  for (const Segment& s : segments) left = std::min(left, s.x);
  auto row_of = [&](const Segment& s) {
    return s.y <= shown[0].y && shown[0].y < s.y + s.height ? 0 : 1;
  };
  std::map<int, std::vector<Segment>> rows;
  for (const Segment& s : segments) rows[row_of(s)].push_back(s);
  ASSERT_EQ(rows[0].size(), 2u);
  ASSERT_EQ(rows[1].size(), 2u);
  auto find = [&](int row, double x) -> const Segment* {
    for (const Segment& s : rows[row]) {
      if (s.x - left == x) return &s;
    }
    return nullptr;
  };
  const Segment* a_full = find(0, 0);
  const Segment* a_edge = find(0, 333);
  const Segment* b_edge = find(1, 333);
  const Segment* b_full = find(1, 334);
  ASSERT_TRUE(a_full && a_edge && b_edge && b_full) << svg.substr(0, 2000);
  EXPECT_EQ(a_full->width, 333);
  EXPECT_EQ(a_full->opacity, 1);
  EXPECT_EQ(a_edge->width, 1);
  EXPECT_EQ(a_edge->opacity, 0.75);  // 2 of 3, in quarters rounded up
  EXPECT_EQ(b_edge->opacity, 0.5);   // 1 of 3
  EXPECT_EQ(b_full->width, 500);     // to the last column, which holds one group of B
  EXPECT_EQ(b_full->opacity, 1);
  EXPECT_NE(svg.find("one column of pixels shows 3 groups"), std::string::npos);
}

TEST(MatrixSvg, TheLegendCountsTheGroupsOfEachClassAsTheSummaryDoes) {
  // 20 strains: groups held by 20 (core), 19 (soft core: 95%), 10 and 3 (shell), 2 (cloud).
  std::vector<std::string> strains;
  for (int s = 0; s < 20; ++s) strains.push_back("S" + std::to_string(s));
  const std::string all = "ABCDEFGHIJKLMNOPQRST";
  const PanTable table =
      table_of(strains, {all, all.substr(0, 19), all.substr(0, 10), all.substr(0, 3), "AB"});
  const std::string svg = svg_of(table, nullptr);
  for (const char* legend :
       {">core (99-100% of strains): 1<", ">soft core (95-99% of strains): 1<",
        ">shell (15-95% of strains): 2<", ">cloud (under 15% of strains): 1<"}) {
    EXPECT_NE(svg.find(legend), std::string::npos) << legend;
  }
}

TEST(MatrixSvg, NamesFromTheInputAreEscapedAndCutAndThePictureIsWellFormedXml) {
  const std::string long_name(60, 'x');
  const PanTable table = table_of({"a<b>&\"c'", "bad\xff\x01name", long_name, "名前"}, {"ABCD"});
  const Tree tree =
      read("('a<b>&\"c''':1,('bad\xff\x01name':1,(" + long_name + ":1,名前:1):1):1);");
  const std::string svg = svg_of(table, &tree);
  const std::vector<Name> shown = names(svg);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].text, "a&lt;b&gt;&amp;&quot;c&apos;");
  EXPECT_EQ(shown[1].text, "bad??name");
  EXPECT_EQ(shown[2].text, std::string(39, 'x') + "\u2026");
  EXPECT_EQ(shown[3].text, "名前");

  testing::ScratchDir dir;
  testing::write_file(dir / "m.svg", svg);
  testing::RunResult parsed = testing::run_program(
      {"python3", "-c", "import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])",
       dir / "m.svg"},
      dir.path());
  EXPECT_EQ(parsed.status, 0) << parsed.err;
}

}  // namespace
}  // namespace panrbh
