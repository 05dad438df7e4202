// A minimal, self-contained SVG chart: a plot area with a title, axis labels, ticks, grid lines
// and a legend, onto which bars, lines and bands are drawn in data coordinates.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace panrbh {

// Text with the five XML special characters escaped.
std::string xml_text(std::string_view text);

// The text with every control character, and every byte that is not part of a valid UTF-8
// sequence, shown as '?' (not yet escaped); the number of characters it shows is added to
// `chars`. For names from the input, which may hold any byte.
std::string display_text(std::string_view text, size_t& chars);

// A number for an SVG attribute or a tick label: up to `decimals` decimals, no trailing zeros,
// independent of the locale.
std::string number_text(double value, int decimals = 2);

// Tick values from 0 (or lo) to at least hi, at a step of 1, 2 or 5 times a power of ten, about
// `target` of them; whole steps only when `whole` is set.
std::vector<double> nice_ticks(double lo, double hi, int target, bool whole);

struct Point {
  double x;
  double y;
};

class SvgChart {
 public:
  static constexpr double kWidth = 860;
  static constexpr double kHeight = 560;

  SvgChart(std::string title, std::string subtitle, std::string x_label, std::string y_label);

  // Fixes the data range shown and draws the axes, ticks and grid lines.
  void set_axes(const std::vector<double>& x_ticks, double x_lo, double x_hi,
                const std::vector<double>& y_ticks);
  void add_bar(double x_center, double width, double height, std::string_view color);
  void add_text_at(Point p, std::string_view text, double size, std::string_view anchor);
  void add_line(const std::vector<Point>& points, std::string_view color, double stroke_width);
  void add_dots(const std::vector<Point>& points, std::string_view color, double radius);
  // The area between lower and upper (same x values), filled with a transparent color.
  void add_band(const std::vector<Point>& lower, const std::vector<Point>& upper,
                std::string_view color, double opacity);
  // Box: a filled square; Line: a stroke; LineBand: a stroke over a pale band.
  enum class LegendMark { Box, Line, LineBand };
  void add_legend(std::string_view text, std::string_view color, LegendMark mark);

  std::string finish() const;

  // Data to picture coordinates.
  double px(double x) const;
  double py(double y) const;

 private:
  struct LegendItem {
    std::string text;
    std::string color;
    LegendMark mark;
  };

  std::string title_;
  std::string subtitle_;
  std::string x_label_;
  std::string y_label_;
  double x_lo_ = 0;
  double x_hi_ = 1;
  double y_lo_ = 0;
  double y_hi_ = 1;
  std::string axes_;
  std::string body_;
  std::vector<LegendItem> legend_;
};

}  // namespace panrbh
