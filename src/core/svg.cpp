/*
 * Builds a chart as SVG text, with helpers that escape text, format numbers and choose ticks. The
 * add_ calls for data turn data coordinates into picture coordinates at once, through px() and
 * py(), and append finished elements to body_. set_axes() therefore has to come before them: a
 * later change of range would not move what is already drawn. finish() joins header, legend, axes
 * and body in painting order.
 */
#include "core/svg.h"

#include <charconv>
#include <cmath>

namespace panrbh {

namespace {

// The plot area spans x 96 to 830 and y 104 to 474; the margins hold the titles, legend, tick
// labels and axis labels.
constexpr double kLeft = 96;
constexpr double kRight = SvgChart::kWidth - 30;
constexpr double kTop = 104;
constexpr double kBottom = SvgChart::kHeight - 86;
constexpr const char* kFont = "font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\"";

std::string attr(std::string_view name, double value) {
  std::string out(" ");
  out.append(name).append("=\"").append(number_text(value)).push_back('"');
  return out;
}

std::string points_text(const std::vector<Point>& points, const SvgChart& chart) {
  std::string out;
  for (const Point& p : points) {
    if (!out.empty()) out.push_back(' ');
    out += number_text(chart.px(p.x)) + "," + number_text(chart.py(p.y));
  }
  return out;
}

}  // namespace

// Going byte by byte cannot damage UTF-8, because the five escaped characters are ASCII and bytes
// of longer sequences are all 0x80 or above. Control characters and broken sequences pass through;
// display_text() is what replaces those.
std::string xml_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Adds to chars without resetting it, so the caller sets the starting value.
std::string display_text(std::string_view text, size_t& chars) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length; a stray continuation byte matches no
    // pattern and gets 0.
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xe  ? 3
                 : (c >> 3) == 0x1e ? 4
                                    : 0;
    // The length check comes before any continuation byte is read, so a sequence cut off at the
    // end of the text is not read past it.
    bool valid = len > 0 && i + len <= text.size();
    for (size_t k = 1; valid && k < len; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
    }
    if (valid && len == 2) valid = c >= 0xc2;  // no overlong forms
    if (valid && len == 3) {
      unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
      // After 0xe0, a second byte below 0xa0 encodes a value that fits two bytes; after 0xed, one
      // from 0xa0 up lands in U+D800 to U+DFFF.
      valid = !(c == 0xe0 && c1 < 0xa0) && !(c == 0xed && c1 >= 0xa0);  // overlong, surrogates
    }
    if (valid && len == 4) {
      unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
      // The same for four bytes: 0xf0 with a low second byte is overlong, and 0xf4 0x90 would pass
      // U+10FFFF.
      valid = c <= 0xf4 && !(c == 0xf0 && c1 < 0x90) && !(c == 0xf4 && c1 >= 0x90);
    }
    if (valid && len == 1 && (c < 0x20 || c == 0x7f)) valid = false;
    if (valid) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out.push_back('?');
      i += 1;
    }
    ++chars;
  }
  return out;
}

std::string number_text(double value, int decimals) {
  // With two decimals, -0.004 would otherwise round to "-0".
  if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;  // no "-0"
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  std::string text(buf, res.ptr);
  // Zeros are stripped only after a decimal point, so 12.50 becomes 12.5 while a plain 100 keeps
  // its zeros.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

// Takes the smallest step of 1, 2, 5 or 10 times the magnitude that is not below the raw step. For
// 0 to 37 with target 5, raw is 7.4 and magnitude 1, so the step is 10 and the ticks run 0, 10,
// 20, 30, 40.
std::vector<double> nice_ticks(double lo, double hi, int target, bool whole) {
  // An empty range would give a raw step of zero, which has no logarithm to work with.
  if (!(hi > lo)) hi = lo + 1;
  double raw = (hi - lo) / std::max(target, 1);
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = 10 * magnitude;
  for (double f : {1.0, 2.0, 5.0}) {
    if (f * magnitude >= raw) {
      step = f * magnitude;
      break;
    }
  }
  if (whole) step = std::max(1.0, std::round(step));
  std::vector<double> ticks;
  // The small tolerance absorbs division error: 0.3 / 0.1 comes out just under 3 and would
  // otherwise start one tick too low.
  double first = std::floor(lo / step + 1e-9) * step;
  for (int i = 0;; ++i) {
    // Multiplying from the first tick keeps rounding errors from adding up along the axis.
    double t = first + i * step;
    ticks.push_back(t);
    if (t >= hi - 1e-9 * step) break;
  }
  return ticks;
}

SvgChart::SvgChart(std::string title, std::string subtitle, std::string x_label,
                   std::string y_label)
    : title_(std::move(title)),
      subtitle_(std::move(subtitle)),
      x_label_(std::move(x_label)),
      y_label_(std::move(y_label)) {}

double SvgChart::px(double x) const {
  return kLeft + (x - x_lo_) / (x_hi_ - x_lo_) * (kRight - kLeft);
}

// SVG's y grows downward, so larger values are subtracted from the bottom edge: in a range of 0 to
// 1, 0.5 lands at 289. Values outside the range are not clamped.
double SvgChart::py(double y) const {
  return kBottom - (y - y_lo_) / (y_hi_ - y_lo_) * (kBottom - kTop);
}

// y_ticks must not be empty and must ascend, as its ends become the y range. The range is set
// first because px() and py() read it for the lines below; a zero-width range is widened to 1 to
// avoid dividing by zero.
void SvgChart::set_axes(const std::vector<double>& x_ticks, double x_lo, double x_hi,
                        const std::vector<double>& y_ticks) {
  x_lo_ = x_lo;
  x_hi_ = x_hi > x_lo ? x_hi : x_lo + 1;
  y_lo_ = y_ticks.front();
  y_hi_ = y_ticks.back() > y_lo_ ? y_ticks.back() : y_lo_ + 1;
  axes_.clear();
  for (double y : y_ticks) {
    double v = py(y);
    axes_ += "<line" + attr("x1", kLeft) + attr("y1", v) + attr("x2", kRight) + attr("y2", v) +
             " stroke=\"#e3e3e3\" stroke-width=\"1\"/>\n";
    axes_ += "<line" + attr("x1", kLeft - 6) + attr("y1", v) + attr("x2", kLeft) + attr("y2", v) +
             " stroke=\"#333\" stroke-width=\"1\"/>\n";
    axes_ += "<text" + attr("x", kLeft - 10) + attr("y", v + 4) +
             " font-size=\"12\" text-anchor=\"end\" fill=\"#333\">" + number_text(y) + "</text>\n";
  }
  for (double x : x_ticks) {
    double h = px(x);
    axes_ += "<line" + attr("x1", h) + attr("y1", kBottom) + attr("x2", h) +
             attr("y2", kBottom + 6) + " stroke=\"#333\" stroke-width=\"1\"/>\n";
    axes_ += "<text" + attr("x", h) + attr("y", kBottom + 22) +
             " font-size=\"12\" text-anchor=\"middle\" fill=\"#333\">" + number_text(x) +
             "</text>\n";
  }
  // The axis lines come after the grid lines so that they paint over them.
  axes_ += "<line" + attr("x1", kLeft) + attr("y1", kBottom) + attr("x2", kRight) +
           attr("y2", kBottom) + " stroke=\"#333\" stroke-width=\"1.2\"/>\n";
  axes_ += "<line" + attr("x1", kLeft) + attr("y1", kTop) + attr("x2", kLeft) +
           attr("y2", kBottom) + " stroke=\"#333\" stroke-width=\"1.2\"/>\n";
}

// width is in data units and height is a y value, not a length; the bar stands on the lowest y
// shown, which need not be 0.
void SvgChart::add_bar(double x_center, double width, double height, std::string_view color) {
  double x0 = px(x_center - width / 2);
  double x1 = px(x_center + width / 2);
  double top = py(height);
  body_ += "<rect" + attr("x", x0) + attr("y", top) + attr("width", x1 - x0) +
           attr("height", py(y_lo_) - top) + " fill=\"" + std::string(color) + "\"/>\n";
}

void SvgChart::add_text_at(Point p, std::string_view text, double size, std::string_view anchor) {
  body_ += "<text" + attr("x", px(p.x)) + attr("y", py(p.y)) + attr("font-size", size) +
           " text-anchor=\"" + std::string(anchor) + "\" fill=\"#333\">" + xml_text(text) +
           "</text>\n";
}

void SvgChart::add_line(const std::vector<Point>& points, std::string_view color,
                        double stroke_width) {
  body_ += "<polyline points=\"" + points_text(points, *this) + "\" fill=\"none\" stroke=\"" +
           std::string(color) + "\"" + attr("stroke-width", stroke_width) +
           " stroke-linejoin=\"round\"/>\n";
}

void SvgChart::add_dots(const std::vector<Point>& points, std::string_view color, double radius) {
  for (const Point& p : points) {
    body_ += "<circle" + attr("cx", px(p.x)) + attr("cy", py(p.y)) + attr("r", radius) +
             " fill=\"" + std::string(color) + "\"/>\n";
  }
}

void SvgChart::add_band(const std::vector<Point>& lower, const std::vector<Point>& upper,
                        std::string_view color, double opacity) {
  // Upper points forward, then lower points backward, trace one outline around the band without
  // crossing it.
  std::vector<Point> outline(upper);
  outline.insert(outline.end(), lower.rbegin(), lower.rend());
  body_ += "<polygon points=\"" + points_text(outline, *this) + "\" fill=\"" + std::string(color) +
           "\"" + attr("fill-opacity", opacity) + " stroke=\"none\"/>\n";
}

void SvgChart::add_legend(std::string_view text, std::string_view color, LegendMark mark) {
  legend_.push_back({std::string(text), std::string(color), mark});
}

std::string SvgChart::finish() const {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"" + attr("width", kWidth) +
         attr("height", kHeight) + " viewBox=\"0 0 " + number_text(kWidth) + " " +
         number_text(kHeight) + "\" " + kFont + ">\n";
  out += "<title>" + xml_text(title_) + "</title>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  out += "<text" + attr("x", kWidth / 2) +
         " y=\"32\" font-size=\"20\" font-weight=\"bold\" text-anchor=\"middle\" "
         "fill=\"#111\">" +
         xml_text(title_) + "</text>\n";
  out += "<text" + attr("x", kWidth / 2) +
         " y=\"54\" font-size=\"13\" text-anchor=\"middle\" fill=\"#555\">" + xml_text(subtitle_) +
         "</text>\n";
  // The legend sits in one row between the subtitle and the plot, clear of the data.
  double lx = kLeft;
  for (const LegendItem& item : legend_) {
    const std::string color = xml_text(item.color);
    if (item.mark != LegendMark::Line) {
      out += "<rect" + attr("x", lx) + " y=\"73\" width=\"26\" height=\"14\" fill=\"" + color +
             "\"" + (item.mark == LegendMark::LineBand ? " fill-opacity=\"0.25\"" : "") + "/>\n";
    }
    if (item.mark != LegendMark::Box) {
      out += "<line" + attr("x1", lx) + " y1=\"80\"" + attr("x2", lx + 26) +
             " y2=\"80\" stroke=\"" + color + "\" stroke-width=\"2.5\"/>\n";
    }
    out += "<text" + attr("x", lx + 32) + " y=\"84\" font-size=\"13\" fill=\"#333\">" +
           xml_text(item.text) + "</text>\n";
    // 32 covers the mark and its gap, 28 separates items, and the text width is estimated at 7.2
    // per byte: a 10-byte label advances 132.
    lx += 32 + 7.2 * static_cast<double>(item.text.size()) + 28;
  }
  // Axes go before the body so that the data paints over the grid.
  out += axes_;
  out += body_;
  out += "<text" + attr("x", (kLeft + kRight) / 2) + attr("y", kHeight - 36) +
         " font-size=\"14\" text-anchor=\"middle\" fill=\"#111\">" + xml_text(x_label_) +
         "</text>\n";
  double cy = (kTop + kBottom) / 2;
  // The rotation turns about the text's own anchor point, so the label stays centred on the plot's
  // height.
  out += "<text x=\"26\"" + attr("y", cy) + " font-size=\"14\" text-anchor=\"middle\"" +
         " transform=\"rotate(-90 26 " + number_text(cy) + ")\" fill=\"#111\">" +
         xml_text(y_label_) + "</text>\n";
  out += "</svg>\n";
  return out;
}

}  // namespace panrbh
