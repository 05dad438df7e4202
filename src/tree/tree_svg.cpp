/*
 * Lays a rooted tree out in pixels and writes it as SVG text. One preorder list serves both
 * directions: read forwards it gives each node's depth after its parent's, read backwards it gives
 * each inner node's row after its children's. Names, strokes, scale bar and heading are built as
 * separate strings, since the texts can push the right edge outwards and the width must be known
 * before the opening tag is written. The pieces are joined last, in painting order.
 */
#include "tree/tree_svg.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/svg.h"

namespace panrbh {

namespace {

constexpr double kMargin = 20;
constexpr double kTitleSize = 16;
constexpr double kSubtitleSize = 12;
constexpr double kFontSize = 12;
constexpr double kRow = 16;          // one leaf per row: 12 px text with 4 px between rows
constexpr double kTreeWidth = 640;   // root to deepest tip
constexpr double kLabelGap = 5;      // tip to name
// Text is not measured: a line's width is its character count times this times the font size, so
// 10 characters at 12 px count as 76.8 px.
constexpr double kCharWidth = 0.64;  // of the font size; wide enough for DejaVu Sans capitals
constexpr double kMinWidth = 480;
constexpr const char* kFontFamily = "DejaVu Sans, Arial, Helvetica, sans-serif";

std::string num(double value) {
  return number_text(value, 2);
}

}  // namespace

// For depth 0.3 the target is 0.075 and the magnitude 0.01; 0.02 and 0.05 fit, 0.1 does not, so
// the bar is 0.05.
double scale_bar_length(double depth) {
  // Written as a negation so that NaN is turned away too; log10 below needs a positive, finite
  // number.
  if (!(depth > 0) || !std::isfinite(depth)) return 0;
  double target = depth / 4;
  double magnitude = std::pow(10.0, std::floor(std::log10(target)));
  double bar = magnitude;
  // The factors rise, so the last that fits wins. The small slack accepts a length that equals the
  // target but for rounding, and 10 helps when log10 came out just under a whole number.
  for (double f : {2.0, 5.0, 10.0}) {
    if (f * magnitude <= target * (1 + 1e-9)) bar = f * magnitude;
  }
  return bar;
}

std::string tree_svg(const Tree& tree, const TreePictureText& text) {
  std::vector<int> order = tree.preorder();
  std::vector<double> depth(tree.nodes.size(), 0);
  double max_depth = 0;
  for (int node : order) {
    const TreeNode& n = tree.nodes[static_cast<size_t>(node)];
    if (n.parent >= 0) {
      double length = n.has_length && n.length > 0 ? n.length : 0;  // a negative one as zero
      depth[static_cast<size_t>(node)] = depth[static_cast<size_t>(n.parent)] + length;
    }
    max_depth = std::max(max_depth, depth[static_cast<size_t>(node)]);
  }
  // Pixels per unit of branch length: a depth of 0.4 gives 1600, so a branch of 0.05 is 80 px
  // long. When it is 0, every node stands at the left edge.
  const double scale = max_depth > 0 ? kTreeWidth / max_depth : 0;

  // The rows start at 72 with a subtitle and at 54 without one.
  const double top = kMargin + kTitleSize + (text.subtitle.empty() ? 0 : kSubtitleSize + 6) + 18;
  const double left = kMargin;
  std::vector<double> x(tree.nodes.size(), left);
  std::vector<double> y(tree.nodes.size(), top);
  for (int node : order)
    x[static_cast<size_t>(node)] = left + depth[static_cast<size_t>(node)] * scale;

  // Leaves take the rows in order; an inner node sits halfway between its first and last child.
  std::string labels;
  double right = left + kTreeWidth;
  size_t row = 0;
  std::vector<int> leaves = tree.leaves();
  for (int leaf : leaves) {
    const size_t i = static_cast<size_t>(leaf);
    y[i] = top + (static_cast<double>(row) + 0.5) * kRow;
    ++row;
  }
  // Postorder: children before their parent.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const TreeNode& n = tree.nodes[static_cast<size_t>(*it)];
    // With leaves at 80, 96 and 112, the tree ((a,b),c) puts the inner node at 88 and the root at
    // 100. The leaves' rows must be set before this loop.
    if (!n.children.empty()) {
      y[static_cast<size_t>(*it)] =
          (y[static_cast<size_t>(n.children.front())] + y[static_cast<size_t>(n.children.back())]) /
          2;
    }
  }
  for (int leaf : leaves) {
    const size_t i = static_cast<size_t>(leaf);
    size_t chars = 0;
    // The characters are counted before escaping, so an entity such as &amp; does not widen the
    // estimate.
    std::string name = xml_text(display_text(tree.nodes[i].label, chars));
    double lx = x[i] + kLabelGap;
    // SVG places text by its baseline; 0.35 of the font size (4.2 px) lower centres the name on
    // its row.
    labels += "<text x=\"" + num(lx) + "\" y=\"" + num(y[i] + 0.35 * kFontSize) + "\">" + name +
              "</text>\n";
    right = std::max(right, lx + static_cast<double>(chars) * kCharWidth * kFontSize);
  }

  // Branches: a horizontal stroke to each node, a vertical one joining each node's children.
  std::string path;
  for (int node : order) {
    const size_t i = static_cast<size_t>(node);
    const TreeNode& n = tree.nodes[i];
    if (n.parent >= 0) {
      // Starts at the parent's x but on the node's own row, where it meets the parent's vertical
      // stroke.
      path += "M" + num(x[static_cast<size_t>(n.parent)]) + " " + num(y[i]) + "H" + num(x[i]);
    }
    // A single child lies on its parent's row, so there is nothing to join.
    if (n.children.size() > 1) {
      path += "M" + num(x[i]) + " " + num(y[static_cast<size_t>(n.children.front())]) + "V" +
              num(y[static_cast<size_t>(n.children.back())]);
    }
  }

  const double rows_end = top + static_cast<double>(leaves.size()) * kRow;
  std::string bar;
  double bottom = rows_end + kMargin;
  const double bar_length = scale_bar_length(max_depth);
  if (bar_length > 0) {
    const double by = rows_end + 22;
    const double bx2 = left + bar_length * scale;
    // A bar of 0.05 gets 2 decimals, one of 20 gets none. The 1e-9 keeps 0.01 from getting a third
    // when its log10 falls just under -2.
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(bar_length) + 1e-9)));
    bar += "<path d=\"M" + num(left) + " " + num(by) + "H" + num(bx2) + "M" + num(left) + " " +
           num(by - 4) + "V" + num(by + 4) + "M" + num(bx2) + " " + num(by - 4) + "V" +
           num(by + 4) + "\" fill=\"none\" stroke=\"#222\" stroke-width=\"1.5\"/>\n";
    std::string caption = number_text(bar_length, decimals) + " " + text.length_unit;
    size_t chars = 0;
    caption = xml_text(display_text(caption, chars));
    bar += "<text x=\"" + num(bx2 + 8) + "\" y=\"" + num(by + 0.35 * kFontSize) +
           "\" font-size=\"" + num(kFontSize) + "\" fill=\"#222\">" + caption + "</text>\n";
    right = std::max(right, bx2 + 8 + static_cast<double>(chars) * kCharWidth * kFontSize);
    bottom = by + 12 + kMargin;
  }

  std::string heading;
  {
    size_t chars = 0;
    std::string title = xml_text(display_text(text.title, chars));
    right = std::max(right, left + static_cast<double>(chars) * kCharWidth * kTitleSize);
    double ty = kMargin + kTitleSize;
    heading += "<text x=\"" + num(left) + "\" y=\"" + num(ty) + "\" font-size=\"" +
               num(kTitleSize) + "\" font-weight=\"bold\" fill=\"#111\">" + title + "</text>\n";
    if (!text.subtitle.empty()) {
      chars = 0;
      std::string subtitle = xml_text(display_text(text.subtitle, chars));
      right = std::max(right, left + static_cast<double>(chars) * kCharWidth * kSubtitleSize);
      heading += "<text x=\"" + num(left) + "\" y=\"" + num(ty + kSubtitleSize + 6) +
                 "\" font-size=\"" + num(kSubtitleSize) + "\" fill=\"#555\">" + subtitle +
                 "</text>\n";
    }
  }

  const double width = std::ceil(std::max(kMinWidth, right + kMargin));
  const double height = std::ceil(bottom);
  // Only display_text needs this; the count is not used here.
  size_t chars = 0;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(width) +
         "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
         "\" font-family=\"" + kFontFamily + "\">\n";
  out += "<title>" + xml_text(display_text(text.title, chars)) + "</title>\n";
  // SVG paints in document order, so the background must come before everything drawn.
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  out += heading;
  if (!path.empty()) {
    out += "<path d=\"" + path +
           "\" fill=\"none\" stroke=\"#222\" stroke-width=\"1.2\" stroke-linecap=\"square\"/>\n";
  }
  out += "<g font-size=\"" + num(kFontSize) + "\" fill=\"#111\">\n" + labels + "</g>\n";
  out += bar;
  out += "</svg>\n";
  return out;
}

}  // namespace panrbh
