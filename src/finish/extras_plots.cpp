/*
 * Draws two charts with SvgChart: bars for the number of groups at each strain count, and lines
 * with bands for pan and core sizes as strains are added. Each function derives its axis ranges
 * from the data, sets the axes, adds the marks and the legend, and returns the finished document.
 * Both keep a non-empty axis range when there is nothing to draw.
 */
#include "finish/extras_plots.h"

#include <algorithm>

#include "core/svg.h"

namespace panrbh {

namespace {

constexpr const char* kBarColor = "#4878a8";
constexpr const char* kPanColor = "#1f5fa8";
constexpr const char* kCoreColor = "#c0392b";

// Whole-number ticks from 1 to n: every number for a few strains, a round step for many.
std::vector<double> strain_ticks(size_t n) {
  std::vector<double> ticks;
  if (n <= 20) {
    for (size_t k = 1; k <= n; ++k) ticks.push_back(static_cast<double>(k));
    return ticks;
  }
  for (double t : nice_ticks(0, static_cast<double>(n), 10, true)) {
    if (t >= 1 && t <= static_cast<double>(n)) ticks.push_back(t);
  }
  // Strain counts start at 1, so that tick is put in front when the round steps begin later, say
  // at 10.
  if (ticks.empty() || ticks.front() != 1) ticks.insert(ticks.begin(), 1);
  return ticks;
}

std::string plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string frequency_svg(const std::vector<int64_t>& freq) {
  // The vector has one entry more than there are strains, because entry 0 stands for groups
  // without a strain. An empty vector is handled apart, since size() - 1 would wrap around.
  const size_t n = freq.empty() ? 0 : freq.size() - 1;
  int64_t groups = 0;
  int64_t highest = 0;
  for (size_t k = 1; k <= n; ++k) {
    groups += freq[k];
    highest = std::max(highest, freq[k]);
  }
  SvgChart chart("Gene groups by the number of strains that hold them",
                 plural(groups, "gene group", "gene groups") + " in " +
                     plural(static_cast<int64_t>(n), "strain", "strains") +
                     ": strain-specific groups on the left, core groups on the right",
                 "Number of strains holding the group", "Number of gene groups");
  const double nd = static_cast<double>(std::max<size_t>(n, 1));
  // The 6% above the highest bar leaves room for its count, and the floor of 1 keeps the range
  // from collapsing when all counts are zero.
  std::vector<double> y_ticks =
      nice_ticks(0, static_cast<double>(std::max<int64_t>(highest, 1)) * 1.06, 6, true);
  chart.set_axes(strain_ticks(n), 0.4, nd + 0.6, y_ticks);
  for (size_t k = 1; k <= n; ++k) {
    const double x = static_cast<double>(k);
    chart.add_bar(x, 0.72, static_cast<double>(freq[k]), kBarColor);
    // Counts are written for up to 30 strains. The lift is 1.2% of the axis span, so the gap looks
    // the same at any scale: 6 units on an axis from 0 to 500.
    if (n <= 30) {
      // The count above its bar, a few pixels up.
      const double lift = (y_ticks.back() - y_ticks.front()) * 0.012;
      chart.add_text_at({x, static_cast<double>(freq[k]) + lift}, std::to_string(freq[k]), 11,
                        "middle");
    }
  }
  chart.add_legend("gene groups held by exactly that many strains", kBarColor,
                   SvgChart::LegendMark::Box);
  return chart.finish();
}

std::string accumulation_svg(const Accumulation& acc) {
  const size_t n = acc.pan.median.size();
  SvgChart chart("Core and pan genome size as strains are added",
                 "Lines: median, shaded: minimum to maximum, over " +
                     plural(acc.permutations, "random strain order", "random strain orders") +
                     " (seed " + std::to_string(acc.seed) + ")",
                 "Number of strains", "Number of gene groups");
  // The pan maximum bounds both curves, because a group held by every strain added is also held by
  // at least one of them.
  int64_t highest = 1;
  for (int64_t v : acc.pan.max) highest = std::max(highest, v);
  std::vector<double> y_ticks = nice_ticks(0, static_cast<double>(highest) * 1.04, 6, true);
  // A little room on both sides, so the first and last points stand clear of the axes.
  const double pad = n > 1 ? 0.03 * static_cast<double>(n - 1) : 0.5;
  // With 11 strains the pad is 0.3 and the axis runs from 0.7 to 11.3; with one strain or none it
  // runs from 0.5 to 1.5.
  const double x_lo = 1 - pad;
  const double x_hi = static_cast<double>(std::max<size_t>(n, 1)) + pad;
  chart.set_axes(strain_ticks(n), x_lo, x_hi, y_ticks);

  // Entry j of a band is plotted at x = j + 1. The bands must have n entries in each vector, n
  // being the length of the pan median.
  auto draw = [&](const Band& band, const char* color) {
    std::vector<Point> lo;
    std::vector<Point> hi;
    std::vector<Point> mid;
    for (size_t j = 0; j < n; ++j) {
      const double x = static_cast<double>(j + 1);
      lo.push_back({x, static_cast<double>(band.min[j])});
      hi.push_back({x, static_cast<double>(band.max[j])});
      mid.push_back({x, band.median[j]});
    }
    chart.add_band(lo, hi, color, 0.22);
    chart.add_line(mid, color, 2.5);
    if (n <= 30) chart.add_dots(mid, color, 3.5);
  };
  if (n > 0) {
    draw(acc.pan, kPanColor);
    draw(acc.core, kCoreColor);
  }
  chart.add_legend("Pan genome: groups held by any strain added", kPanColor,
                   SvgChart::LegendMark::LineBand);
  chart.add_legend("Core genome: groups held by every strain added", kCoreColor,
                   SvgChart::LegendMark::LineBand);
  return chart.finish();
}

}  // namespace panrbh
