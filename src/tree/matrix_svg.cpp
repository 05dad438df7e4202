/*
 * Draws which strain holds which gene group as one SVG text, with a row per strain and a column of
 * pixels for one or several groups. matrix_order settles the order of rows and columns first, and
 * all later steps index by it: the class band, the cells, the names and the tree agree only
 * because they share it. pangenome_matrix_svg works out the layout from the counts, collects each
 * part of the picture in a string of its own, and joins the parts last, when width and height are
 * known. Text widths are estimates from character counts, since no font is measured here.
 */
#include "tree/matrix_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>

#include "core/group_class.h"
#include "core/svg.h"
#include "tree/tree_svg.h"

namespace panrbh {

namespace {

constexpr double kMargin = 20;
constexpr double kTreeWidth = 220;      // root to the deepest tip
constexpr double kCharWidth = 0.62;     // of the font size
constexpr size_t kNameChars = 40;       // longer names are cut, with an ellipsis
constexpr double kBandHeight = 16;      // the class band above the matrix
constexpr double kMaxColumnWidth = 16;  // a few groups get wide columns, not a thin strip
constexpr const char* kFontFamily = "DejaVu Sans, Arial, Helvetica, sans-serif";
constexpr const char* kPresentColor = "#1f3b57";
constexpr const char* kAbsentColor = "#e6e9ee";
// Shade 0 is an absent cell and is left to the ground colour; shades 1 to kShades each get a path
// of their own.
constexpr int kShades = 4;  // present shares of a shared column of pixels: quarters

// The range is text for the legend only. group_class() decides the class of a group, so a change
// of its limits has to be repeated here.
struct ClassStyle {
  GroupClass group_class;
  const char* name;
  const char* range;
  const char* color;
};
// The array's order is both the legend's order from left to right and the order in which the bands
// are painted.
constexpr ClassStyle kClasses[] = {
    {GroupClass::Core, "core", "99-100%", "#b03a2e"},
    {GroupClass::SoftCore, "soft core", "95-99%", "#e67e22"},
    {GroupClass::Shell, "shell", "15-95%", "#2e86c1"},
    {GroupClass::Cloud, "cloud", "under 15%", "#7fb3d5"},
};

std::string num(double value) {
  return number_text(value, 2);
}

// The name as shown: unprintable bytes as '?', cut to kNameChars characters; escaped.
std::string shown_name(std::string_view name, size_t& chars) {
  size_t all = 0;
  std::string text = display_text(name, all);
  if (all <= kNameChars) {
    chars = all;
    return xml_text(text);
  }
  // display_text leaves whole UTF-8 sequences only: count their lead bytes.
  size_t seen = 0;
  // Bytes of the form 10xxxxxx continue a character. The loop can stop only at a lead byte, that
  // of the 40th character, so 39 whole characters stay and the ellipsis makes 40.
  size_t cut = 0;
  while (cut < text.size()) {
    if ((static_cast<unsigned char>(text[cut]) & 0xc0) != 0x80) {
      if (seen == kNameChars - 1) break;
      ++seen;
    }
    ++cut;
  }
  chars = kNameChars;
  // Escaped after the cut, so that an entity such as &amp; is never cut in two.
  return xml_text(text.substr(0, cut)) + "\u2026";
}

// A group's holders in row order (row_of: the row of each strain), packed into key so that
// comparing the words compares them from the top row down: a higher word holds the top rows.
void holders_key(PanRow row, const std::vector<size_t>& row_of, uint64_t* key) {
  for (size_t k = 0; k < row.members(); ++k) {
    const size_t r = row_of[row.strain(k)];
    // Row 0 is the highest bit of key[0], row 63 its lowest, and row 64 the highest bit of key[1].
    // Bits are only ever set, so the caller must pass zeroed words.
    key[r / 64] |= uint64_t{1} << (63 - r % 64);
  }
}

// The row of each strain in the picture.
std::vector<size_t> rows_of_strains(const std::vector<size_t>& rows) {
  // The inverse of rows, which must hold each index below its size once: rows {2, 0, 1} give
  // row_of {1, 2, 0}.
  std::vector<size_t> row_of(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) row_of[rows[r]] = r;
  return row_of;
}

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Rows follow the table, or the tree's leaves once these are shown to match the strains one to
// one. Columns go by falling number of holders, then by which rows hold them, so that groups with
// the same holders stand side by side.
platform::Result<MatrixOrder> matrix_order(const PanTable& table, const Tree* tree) {
  MatrixOrder order;
  const size_t n = table.strains.size();
  if (tree == nullptr) {
    order.rows.resize(n);
    std::iota(order.rows.begin(), order.rows.end(), size_t{0});
  } else {
    std::map<std::string, size_t> strain_of;
    // emplace keeps the first of two equal names. The second could never be placed, so a table
    // with equal strain names fails when there is a tree.
    for (size_t s = 0; s < n; ++s) strain_of.emplace(table.strains[s], s);
    std::vector<bool> placed(n, false);
    for (const std::string& name : tree->leaf_names()) {
      auto it = strain_of.find(name);
      if (it == strain_of.end() || placed[it->second]) {
        return platform::Status::failure("the tree's leaf \"" + name +
                                         "\" is no strain of the table, or stands twice");
      }
      placed[it->second] = true;
      order.rows.push_back(it->second);
    }
    // Each leaf has by now been matched to a different strain, so equal counts mean that no strain
    // is without a row.
    if (order.rows.size() != n) {
      return platform::Status::failure("the tree has " + std::to_string(order.rows.size()) +
                                       " leaves for " + std::to_string(n) + " strains");
    }
  }
  const std::vector<size_t> row_of = rows_of_strains(order.rows);
  // Rounded up: 64 strains fit one word, 65 need two.
  const size_t words = (n + 63) / 64;
  std::vector<int64_t> held(table.size());
  std::vector<uint64_t> keys(table.size() * words, 0);  // group g's key: words from g * words
  for (size_t g = 0; g < table.size(); ++g) {
    held[g] = table[g].isolates();
    holders_key(table[g], row_of, keys.data() + g * words);
  }
  order.columns.resize(table.size());
  std::iota(order.columns.begin(), order.columns.end(), size_t{0});
  std::stable_sort(order.columns.begin(), order.columns.end(), [&](size_t a, size_t b) {
    if (held[a] != held[b]) return held[a] > held[b];
    const uint64_t* ka = keys.data() + a * words;
    const uint64_t* kb = keys.data() + b * words;
    // The arguments are swapped to sort the larger key first. Of two groups held by two of three
    // strains, the one in rows 0 and 1 (bits 110) comes before the one in rows 0 and 2 (bits 101).
    // Equal keys keep their table order through the stable sort.
    return std::lexicographical_compare(kb, kb + words, ka, ka + words);
  });
  return order;
}

// Rounds up, so that the picture needs at most kMatrixMaxWidth columns of pixels: one group more
// than that already gives 2. The result is at least 1, also for no groups, so it can be divided
// by.
size_t groups_per_pixel_column(size_t groups) {
  return groups <= kMatrixMaxWidth ? 1 : (groups + kMatrixMaxWidth - 1) / kMatrixMaxWidth;
}

// Fails only when matrix_order does, that is, when the tree's leaves and the table's strains do
// not match. no_tree_note is used only without a tree, in the subtitle.
platform::Result<std::string> pangenome_matrix_svg(const PanTable& table, const Tree* tree,
                                                   std::string_view no_tree_note) {
  platform::Result<MatrixOrder> ordered = matrix_order(table, tree);
  if (!ordered.ok()) return ordered.status();
  const MatrixOrder& order = *ordered;
  const size_t n = order.rows.size();
  const size_t groups = order.columns.size();

  // Rows tall enough for their names, taller for a few strains.
  const double row =
      std::clamp(std::floor(480.0 / static_cast<double>(std::max<size_t>(n, 1))), 14.0, 24.0);
  // Rows of 14 get a font of 11, rows of 15 or more a font of 12.
  const double font = std::min(12.0, row - 3);

  // Columns: whole pixels, a few groups to a column of pixels when they are many.
  const size_t per_column = groups_per_pixel_column(groups);
  // Rounded up, so the last column may stand for fewer groups: 10 groups at 3 to a column make 4
  // columns, the last with one group.
  const size_t pixel_columns = (groups + per_column - 1) / per_column;
  const double column_width =
      per_column > 1 ? 1
                     : std::clamp(std::floor(static_cast<double>(kMatrixMaxWidth) /
                                             static_cast<double>(std::max<size_t>(groups, 1))),
                                  1.0, kMaxColumnWidth);

  std::vector<std::string> names(n);
  size_t widest = 0;
  for (size_t r = 0; r < n; ++r) {
    size_t chars = 0;
    names[r] = shown_name(table.strains[order.rows[r]], chars);
    widest = std::max(widest, chars);
  }
  const double tree_left = kMargin;
  const double names_left = tree != nullptr ? tree_left + kTreeWidth + 8 : kMargin;
  // Rounded up to a whole pixel, so that columns of whole width keep their edges on pixel borders.
  // Without a tree, a widest name of 10 characters at font 12 gives 20 + 74.4 + 12 = 106.4, hence
  // 107.
  const double matrix_left =
      std::ceil(names_left + static_cast<double>(widest) * kCharWidth * font + 12);
  const double matrix_width = static_cast<double>(pixel_columns) * column_width;
  // Below the heading, the legend squares (70 to 84) and the note on shading (baseline at 98),
  // whose positions are fixed further down.
  const double band_top = 104;
  const double top = band_top + kBandHeight + 6;
  const double rows_end = top + static_cast<double>(n) * row;

  // Class counts and the columns each class spans (the columns run from core to cloud).
  std::map<GroupClass, size_t> counts;
  std::map<GroupClass, std::pair<size_t, size_t>> spans;  // first column, one past the last
  for (size_t c = 0; c < groups; ++c) {
    GroupClass k = group_class(table[order.columns[c]].isolates(), static_cast<int64_t>(n));
    // The first column of a class opens its span and later ones move its end. One span per class
    // is enough because the columns are sorted by number of holders.
    auto [it, fresh] = spans.emplace(k, std::make_pair(c, c + 1));
    if (!fresh) it->second.second = c + 1;
    ++counts[k];
  }

  std::string body;
  // The matrix: absent cells as the ground, runs of present cells over it, one path per shade.
  body += "<rect x=\"" + num(matrix_left) + "\" y=\"" + num(top) + "\" width=\"" +
          num(matrix_width) + "\" height=\"" + num(static_cast<double>(n) * row) + "\" fill=\"" +
          kAbsentColor + "\"/>\n";
  std::vector<std::string> paths(kShades + 1);
  // present[r * pixel_columns + p]: the groups of pixel column p that the strain of row r holds.
  const std::vector<size_t> row_of = rows_of_strains(order.rows);
  std::vector<uint32_t> present(n * pixel_columns, 0);
  for (size_t c = 0; c < groups; ++c) {
    PanRow group = table[order.columns[c]];
    for (size_t k = 0; k < group.members(); ++k) {
      // A group must list a strain at most once: the count then stays within the number of groups
      // in the column, and the shade within kShades.
      ++present[row_of[group.strain(k)] * pixel_columns + c / per_column];
    }
  }
  std::vector<int> shade(pixel_columns);
  const double gap = row >= 16 ? 2 : 1;  // between rows, so that they read apart
  for (size_t r = 0; r < n; ++r) {
    for (size_t p = 0; p < pixel_columns; ++p) {
      const size_t first = p * per_column;
      // The share is taken of the groups really in this column, which matters for a last column
      // that is not full.
      const size_t last = std::min(groups, first + per_column);
      // With 10 groups to a column, 1 held gives (4 + 9) / 10 = 1, 5 give 2, 6 give 3 and 10 give
      // 4. With one group to a column the shade is 0 or 4.
      const size_t held = present[r * pixel_columns + p];
      // The share in quarters, rounded up: any present cell shows.
      shade[p] = static_cast<int>((held * kShades + (last - first) - 1) / (last - first));
    }
    const double y = top + static_cast<double>(r) * row + gap / 2;
    // Equal neighbours become one rectangle, which keeps the text short; p jumps to the end of
    // each run. Shades 4 4 0 2 give one rectangle two columns wide in paths[4] and one in
    // paths[2].
    for (size_t p = 0; p < pixel_columns;) {
      size_t end = p + 1;
      while (end < pixel_columns && shade[end] == shade[p]) ++end;
      if (shade[p] > 0) {
        const double w = static_cast<double>(end - p) * column_width;
        paths[static_cast<size_t>(shade[p])] +=
            "M" + num(matrix_left + static_cast<double>(p) * column_width) + " " + num(y) + "h" +
            num(w) + "v" + num(row - gap) + "h-" + num(w) + "z";
      }
      p = end;
    }
  }
  for (int s = kShades; s >= 1; --s) {
    if (paths[static_cast<size_t>(s)].empty()) continue;
    body += "<path class=\"present\" fill=\"" + std::string(kPresentColor) + "\"";
    // The lower shades are the same colour at opacity 0.75, 0.5 and 0.25.
    if (s < kShades) body += " fill-opacity=\"" + num(static_cast<double>(s) / kShades) + "\"";
    body += " d=\"" + paths[static_cast<size_t>(s)] + "\"/>\n";
  }

  // The class band, and a line down the matrix where a class begins.
  for (const ClassStyle& style : kClasses) {
    auto span = spans.find(style.group_class);
    if (span == spans.end()) continue;
    // The start is rounded down and the end up, so a column of pixels shared by two classes lies
    // in both bands, and the one painted later covers it. At 3 groups to a column, a core of 4
    // groups ends at column 2 while the next class starts at column 1.
    const double x0 = matrix_left + std::floor(static_cast<double>(span->second.first) /
                                               static_cast<double>(per_column)) *
                                        column_width;
    const double x1 = matrix_left + std::ceil(static_cast<double>(span->second.second) /
                                              static_cast<double>(per_column)) *
                                        column_width;
    body += "<rect x=\"" + num(x0) + "\" y=\"" + num(band_top) + "\" width=\"" + num(x1 - x0) +
            "\" height=\"" + num(kBandHeight) + "\" fill=\"" + style.color + "\"/>\n";
    // A class that starts at the left edge of the matrix needs no dividing line.
    if (span->second.first > 0) {
      body += "<path d=\"M" + num(x0) + " " + num(band_top) + "V" + num(rows_end) +
              "\" stroke=\"#ffffff\" stroke-width=\"1\"/>\n";
    }
  }

  // The names, and the tree beside them.
  std::string labels;
  for (size_t r = 0; r < n; ++r) {
    const double y = top + (static_cast<double>(r) + 0.5) * row;
    // An SVG text's y is its baseline; the shift of 0.35 of the font size centres the letters on
    // the row.
    labels += "<text x=\"" + num(names_left) + "\" y=\"" + num(y + 0.35 * font) + "\">" + names[r] +
              "</text>\n";
  }
  std::string tree_part;
  double bottom = rows_end + kMargin;
  if (tree != nullptr) {
    std::vector<int> pre = tree->preorder();
    std::vector<double> depth(tree->nodes.size(), 0);
    double deepest = 0;
    // Preorder puts a parent before its children, so its depth is ready when theirs is added up.
    for (int node : pre) {
      const TreeNode& t = tree->nodes[static_cast<size_t>(node)];
      if (t.parent >= 0) {
        // A missing or negative length counts as 0, so a child is never drawn to the left of its
        // parent.
        const double length = t.has_length && t.length > 0 ? t.length : 0;
        depth[static_cast<size_t>(node)] = depth[static_cast<size_t>(t.parent)] + length;
      }
      deepest = std::max(deepest, depth[static_cast<size_t>(node)]);
    }
    // The deepest tip ends 10 short of the tree's width: a depth of 0.42 gives 210 / 0.42 = 500
    // pixels per unit of length. A tree without lengths gets scale 0 and stands wholly at the left
    // edge.
    const double scale = deepest > 0 ? (kTreeWidth - 10) / deepest : 0;
    std::vector<double> x(tree->nodes.size());
    std::vector<double> y(tree->nodes.size(), top);
    for (int node : pre) {
      x[static_cast<size_t>(node)] = tree_left + depth[static_cast<size_t>(node)] * scale;
    }
    // The rows were filled from leaf_names(), so leaves() must list the leaves in the same order
    // for each tip to meet its own name.
    std::vector<int> leaves = tree->leaves();
    for (size_t r = 0; r < leaves.size(); ++r) {
      y[static_cast<size_t>(leaves[r])] = top + (static_cast<double>(r) + 0.5) * row;
    }
    // Backwards through the preorder, children come before their parent, which is placed midway
    // between its first and last child.
    for (auto it = pre.rbegin(); it != pre.rend(); ++it) {
      const TreeNode& t = tree->nodes[static_cast<size_t>(*it)];
      if (!t.children.empty()) {
        y[static_cast<size_t>(*it)] = (y[static_cast<size_t>(t.children.front())] +
                                       y[static_cast<size_t>(t.children.back())]) /
                                      2;
      }
    }
    std::string branches;
    std::string leaders;
    for (int node : pre) {
      const size_t i = static_cast<size_t>(node);
      const TreeNode& t = tree->nodes[i];
      if (t.parent >= 0) {
        branches += "M" + num(x[static_cast<size_t>(t.parent)]) + " " + num(y[i]) + "H" + num(x[i]);
      }
      if (t.children.size() > 1) {
        branches += "M" + num(x[i]) + " " + num(y[static_cast<size_t>(t.children.front())]) + "V" +
                    num(y[static_cast<size_t>(t.children.back())]);
      }
      // A dotted line leads from the tip to its name, with 3 pixels free at each end, and is left
      // out where there is no room for it.
      if (t.children.empty() && x[i] + 3 < names_left - 3) {
        leaders += "M" + num(x[i] + 3) + " " + num(y[i]) + "H" + num(names_left - 3);
      }
    }
    if (!leaders.empty()) {
      tree_part += "<path d=\"" + leaders +
                   "\" fill=\"none\" stroke=\"#b0b0b0\" stroke-width=\"0.8\" "
                   "stroke-dasharray=\"1 2\"/>\n";
    }
    if (!branches.empty()) {
      tree_part += "<path class=\"tree\" d=\"" + branches +
                   "\" fill=\"none\" stroke=\"#222\" stroke-width=\"1.2\" "
                   "stroke-linecap=\"square\"/>\n";
    }
    if (const double bar = scale_bar_length(deepest); bar > 0) {
      const double by = rows_end + 20;
      const double bx2 = tree_left + bar * scale;
      // Just enough decimals for the bar's leading digit: 0.05 gives 2, 0.1 gives 1, and 2 or 20
      // give none. The 1e-9 keeps a logarithm that falls a hair below a whole number from adding a
      // decimal.
      const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(bar) + 1e-9)));
      tree_part += "<path d=\"M" + num(tree_left) + " " + num(by) + "H" + num(bx2) + "M" +
                   num(tree_left) + " " + num(by - 4) + "V" + num(by + 4) + "M" + num(bx2) + " " +
                   num(by - 4) + "V" + num(by + 4) +
                   "\" fill=\"none\" stroke=\"#222\" stroke-width=\"1.5\"/>\n";
      tree_part += "<text x=\"" + num(bx2 + 8) + "\" y=\"" + num(by + 4) +
                   "\" font-size=\"11\" fill=\"#222\">" + number_text(bar, decimals) +
                   " substitutions per site</text>\n";
      // The scale bar and its text lie below the last row, so the picture grows to hold them.
      bottom = by + 12 + kMargin;
    }
  }

  // Heading and legend.
  const std::string title = "Gene presence and absence in " + plural(n, "strain", "strains");
  std::string subtitle =
      plural(groups, "gene group", "gene groups") + " of the regrouped table, core first, then by ";
  subtitle += "the number of strains holding them; ";
  if (tree != nullptr) {
    subtitle += "rows in the order of the core-genome tree";
  } else {
    size_t ignored = 0;
    subtitle += "rows in table order (" + display_text(no_tree_note, ignored) + ")";
  }
  std::string legend;
  double lx = kMargin;
  // Each item moves lx on by the square, an estimated 0.6 of the font size per byte, and a gap:
  // "present" takes 20 + 50.4 + 18 = 88.4. The calls therefore set the order on the page.
  auto legend_item = [&](const std::string& color, const std::string& text, bool faint) {
    legend += "<rect x=\"" + num(lx) + "\" y=\"70\" width=\"14\" height=\"14\" fill=\"" + color +
              "\"" + (faint ? " stroke=\"#999\" stroke-width=\"0.5\"" : "") + "/>\n";
    legend += "<text x=\"" + num(lx + 20) + "\" y=\"81\">" + xml_text(text) + "</text>\n";
    lx += 20 + static_cast<double>(text.size()) * 0.6 * 12 + 18;
  };
  legend_item(kPresentColor, "present", false);
  legend_item(kAbsentColor, "absent", true);
  for (const ClassStyle& style : kClasses) {
    // Indexing the map gives 0 for a class without groups, so the legend names all four classes.
    legend_item(style.color,
                std::string(style.name) + " (" + style.range +
                    " of strains): " + std::to_string(counts[style.group_class]),
                false);
  }
  double right = lx;
  std::string scale_note;
  if (per_column > 1) {
    scale_note = "one column of pixels shows " + std::to_string(per_column) +
                 " groups, shaded by the share of them the strain holds";
    legend += "<text x=\"" + num(kMargin) + "\" y=\"98\" fill=\"#555\">" + xml_text(scale_note) +
              "</text>\n";
  }
  // The picture is as wide as the widest of legend, matrix, subtitle and title.
  right = std::max(right, matrix_left + matrix_width + kMargin);
  right = std::max(right, kMargin + static_cast<double>(subtitle.size()) * 0.6 * 12 + kMargin);
  right = std::max(right, kMargin + static_cast<double>(title.size()) * 0.62 * 16 + kMargin);

  const double width = std::ceil(right);
  const double height = std::ceil(bottom);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(width) +
         "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
         "\" font-family=\"" + kFontFamily + "\">\n";
  out += "<title>" + xml_text(title) + "</title>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  out += "<text x=\"" + num(kMargin) +
         "\" y=\"32\" font-size=\"16\" font-weight=\"bold\" fill=\"#111\">" + xml_text(title) +
         "</text>\n";
  out += "<text x=\"" + num(kMargin) + "\" y=\"52\" font-size=\"12\" fill=\"#555\">" +
         xml_text(subtitle) + "</text>\n";
  out += "<g font-size=\"12\" fill=\"#333\">\n" + legend + "</g>\n";
  // SVG paints in document order: the matrix, its bands and dividing lines go over the white
  // ground, then the tree and the names.
  out += body;
  out += tree_part;
  out += "<g class=\"names\" font-size=\"" + num(font) + "\" fill=\"#111\">\n" + labels + "</g>\n";
  out += "</svg>\n";
  return out;
}

}  // namespace panrbh
