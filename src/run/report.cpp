/*
 * Turns a filled RunReport into the text of one HTML page; it reads and writes no files.
 * report_html appends the sections from top to bottom, and the helpers above it each return a
 * finished fragment: the state line, the summary table, the times and the figures. Strings from
 * the report enter the markup through html_text as content or attribute values, through file_href
 * as links, or through base64 as image data, so a new field must take one of these ways too. No
 * state is kept between calls: the page depends on the report alone.
 */
#include "run/report.h"

#include <cstdio>

#include "core/layout.h"
#include "core/svg.h"

namespace panrbh {

namespace {

// The class names and the id here are those that the functions below write, so a rename must be
// made in both. The rule for #summary td.n outranks td.n, so the summary's numbers stand left
// beside their words while those of the times table stay right. In .side two figures of 560px and
// the gap of 16px need 1136px; on a narrower page the second wraps below the first.
constexpr std::string_view kStyle = R"(
body { font-family: "DejaVu Sans", Arial, Helvetica, sans-serif; margin: 0; color: #1c1c1c;
       background: #f4f5f7; }
main { max-width: 1280px; margin: 0 auto; padding: 18px 28px 40px; background: #ffffff; }
h1 { font-size: 24px; margin: 8px 0 4px; }
h2 { font-size: 18px; margin: 28px 0 8px; border-bottom: 1px solid #d5d8dc; padding-bottom: 4px; }
.state { padding: 10px 14px; border-radius: 4px; font-weight: bold; margin: 12px 0; }
.ok { background: #e3f4e8; border: 1px solid #7bc48f; }
.warn { background: #fdecea; border: 1px solid #e3928a; }
table { border-collapse: collapse; font-size: 14px; }
td, th { padding: 3px 14px 3px 0; text-align: left; vertical-align: top; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
#summary td.n { text-align: left; }
pre { background: #f7f7f7; border: 1px solid #ddd; padding: 8px; overflow-x: auto;
      font-size: 13px; white-space: pre-wrap; }
figure { margin: 18px 0 30px; }
figure img { display: block; max-width: 100%; height: auto; border: 1px solid #e1e4e8; }
figcaption { font-size: 14px; color: #444; margin-top: 6px; }
.side { display: flex; flex-wrap: wrap; gap: 16px; }
.side figure { flex: 1 1 560px; margin: 0; }
ul.files li { margin: 3px 0; }
code { font-size: 13px; }
)";

std::string number(int64_t n) {
  return std::to_string(n);
}

// Three decimals, so 1.5 gives "1.500". snprintf cuts a text that does not fit the buffer instead
// of writing past it.
std::string seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", s);
  return buf;
}

// Both texts go into the markup as they are: a caller must escape value_html first, which also
// lets it pass tags such as code. numeric only adds the class that the style sheet uses for number
// cells.
std::string row(std::string_view name, const std::string& value_html, bool numeric = false) {
  return "<tr><th>" + std::string(name) + "</th><td" + (numeric ? " class=\"n\"" : "") + ">" +
         value_html + "</td></tr>\n";
}

// Gives for example "12 needed, 8 run, 3 reused, 1 failed".
std::string jobs(const ToolJobCounts& c) {
  std::string text = number(static_cast<int64_t>(c.needed)) + " needed, " +
                     number(static_cast<int64_t>(c.run)) + " run, " +
                     number(static_cast<int64_t>(c.reused)) + " reused, " +
                     number(static_cast<int64_t>(c.failed)) + " failed";
  // Stopped jobs are named only when there are some, so the usual line stays at four counts.
  if (c.stopped > 0) text += ", " + number(static_cast<int64_t>(c.stopped)) + " stopped";
  return text;
}

// The state of the run, in one plain sentence at the top of the page.
std::string state_html(const RunReport& r) {
  // The cases are tested in order of weight: a run that did not finish says so even when it also
  // has failures. Only the last branch sets ok, so both others get the warning colours.
  std::string text;
  bool ok = false;
  if (!r.finished) {
    text = "This run did not finish (" + html_text(r.summary.ended) +
           "): its figures and files are incomplete.";
  } else if (r.failures > 0) {
    text = "This run finished with failures: " + number(r.failures) +
           (r.failures == 1 ? " failure line" : " failure lines") +
           " on standard output (see Failures below); its results may lack what failed.";
  } else {
    text = "This run finished without failures.";
    ok = true;
  }
  // tree_note only tells that there is no tree; the reason printed is the summary's own core_tree
  // text, and without one the sentence is left out. It does not change ok, so a run without
  // failures stays green.
  if (!r.tree_note.empty() && !r.summary.core_tree.empty()) {
    text += " No core-genome tree: " + html_text(r.summary.core_tree) + ".";
  }
  return "<p class=\"state " + std::string(ok ? "ok" : "warn") + "\" id=\"state\">" + text +
         "</p>\n";
}

// Rows that depend on a flag are left out when it is not set, rather than shown with a zero that
// could be taken for a result. The group counts at the end come from r.classes, the other figures
// from the run's summary.
std::string summary_html(const RunReport& r) {
  const RunSummary& s = r.summary;
  std::string out = "<table id=\"summary\">\n";
  out += row("input folder", "<code>" + html_text(r.input) + "</code>");
  out += row("strains", number(static_cast<int64_t>(s.strains)), true);
  if (s.proteins_counted) out += row("proteins", number(static_cast<int64_t>(s.proteins)), true);
  out += row("thresholds", "identity " + html_text(r.identity_text) + " %, coverage " +
                               html_text(r.coverage_text) + " % of the query");
  out += row("search", html_text(r.engine));
  if (s.searches_counted) out += row("searches", jobs(s.searches));
  if (s.mmseqs) out += row("blastp re-checks", jobs(s.rechecks));
  if (s.pairs_counted) {
    out += row("best hits kept", number(static_cast<int64_t>(s.best_hits)), true);
    out += row("reciprocal pairs", number(static_cast<int64_t>(s.reciprocal_pairs)), true);
    // The total counts each two strains once, whatever their order: 5 strains give 5 * 4 / 2 = 10
    // pairs.
    if (s.pairs_missing > 0) {
      out += row("strain pairs missing",
                 number(static_cast<int64_t>(s.pairs_missing)) + " of " +
                     number(static_cast<int64_t>(s.strains * (s.strains - 1) / 2)));
    }
  }
  const SummaryCounts& c = r.classes;
  out += row("gene groups", number(c.total) + " in the regrouped table", true);
  out += row("core (99-100% of strains)", number(c.core), true);
  out += row("soft core (95-99%)", number(c.soft_core), true);
  out += row("shell (15-95%)", number(c.shell), true);
  out += row("cloud (under 15%)", number(c.cloud), true);
  if (!s.core_tree.empty()) out += row("core tree", html_text(s.core_tree));
  out += row("run", html_text(s.ended));
  out += "</table>\n";
  // A details element folds without a script, so a long list of strains stays closed until the
  // reader opens it.
  if (!r.strains.empty()) {
    out += "<details><summary>The " + number(static_cast<int64_t>(r.strains.size())) +
           " strains, in table order</summary><p id=\"strains\">";
    for (size_t i = 0; i < r.strains.size(); ++i) {
      out += (i > 0 ? ", " : "") + html_text(r.strains[i]);
    }
    out += "</p></details>\n";
  }
  return out;
}

// Only the wall times are summed; the CPU cells of the last row are left empty.
std::string times_html(const RunSummary& s) {
  std::string out =
      "<table id=\"times\">\n<tr><th>stage</th><th>wall time (s)</th>"
      "<th>CPU time of the tools (s)</th><th>CPU time of panrbh (s)</th></tr>\n";
  double total = 0;
  for (const RunSummary::StageTime& t : s.stage_seconds) {
    total += t.wall;
    // With the tools on a cluster, a stage that has tool time shows words in place of the figure;
    // a stage without any still shows 0.000.
    out += "<tr><td>" + html_text(t.name) + "</td><td class=\"n\">" + seconds(t.wall) +
           "</td><td class=\"n\">" +
           (s.tools_on_cluster && t.tools_cpu > 0 ? "on the cluster" : seconds(t.tools_cpu)) +
           "</td><td class=\"n\">" + seconds(t.own_cpu) + "</td></tr>\n";
  }
  out += "<tr><th>all</th><td class=\"n\">" + seconds(total) + "</td><td></td><td></td></tr>\n";
  out += "</table>\n";
  return out;
}

// The SVG is embedded as an image rather than inline, so its ids and styles cannot clash with
// those of the page or of another figure. Base64 text holds no quote, so it needs no escaping
// inside the attribute. The caption is used twice, as the alt text and under the picture, next to
// a link to the figure's own file.
std::string figure_html(const ReportFigure& f) {
  return "<figure><img alt=\"" + html_text(f.caption) + "\" src=\"data:image/svg+xml;base64," +
         base64(f.svg) + "\"><figcaption>" + html_text(f.caption) + " (<a href=\"" +
         file_href(f.file) + "\">" + html_text(f.file) + "</a>)</figcaption></figure>\n";
}

}  // namespace

// display_text comes first, so that xml_text escapes text already rid of bytes that cannot be
// shown. chars is there only because display_text takes it; its value is not used.
std::string html_text(std::string_view text) {
  size_t chars = 0;
  // The page is HTML5, which knows every entity of XML.
  return xml_text(display_text(text, chars));
}

std::string file_href(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    // As a signed char, a byte above 127 would be negative and c >> 4 would index outside kHex;
    // unsigned, both halves stay within 0 to 15. "a b#.svg" becomes "./a%20b%23.svg", and the two
    // UTF-8 bytes C3 A9 become "%C3%A9". The slash stays plain so that folder names such as "db/"
    // still work as paths.
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  // Relative to the page's folder, whatever the name starts with.
  return "./" + out;
}

// Each three bytes make one 24-bit number, written as four digits of six bits. The size reserved
// rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. Empty input gives an
// empty string.
std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for input shorter than two bytes.
  // The casts to unsigned char keep a high byte from spreading its sign over the other bits.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  // One byte left: its eight bits fill two digits, the second padded with zero bits, and two '='
  // complete the group. "M" is 77, so v is 0x4D0000, the digits are 19 and 16, and the result is
  // "TQ==".
  if (i + 1 == bytes.size()) {
    const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    // Two bytes left fill three digits and one '=': "Ma" gives "TWE=".
    const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

std::string output_description(std::string_view name, bool regrouped_table) {
  // Decided by the flag and not by the name, since the name of this table depends on the run's
  // options.
  if (regrouped_table) {
    return "the regrouped table: the rows recounted, rows that reuse a protein of a larger group "
           "dropped, renumbered";
  }
  struct Entry {
    std::string_view name;
    const char* what;
  };
  static constexpr Entry kEntries[] = {
      {kPGTableName, "the pan-genome table: one row per ortholog group, one column per strain"},
      {kPresenceAbsenceCsv,
       "one row per group with its annotation and each strain's protein ID (CSV, for Scoary and "
       "spreadsheets)"},
      {kPresenceAbsenceRtab, "the 0/1 presence/absence matrix, tab-separated (for R)"},
      {kSummaryStatistics, "core, soft core, shell and cloud group counts"},
      {kFrequencyPlot, "bar chart: groups by the number of strains that hold them"},
      {kAccumulationPlot, "core and pan genome size as strains are added"},
      {kReferenceFasta, "one protein per group, its first member (FASTA)"},
      {kCoreAlignmentFile, "the core groups' alignments joined, one record per strain (FASTA)"},
      {kCoreTreeFile, "the core-genome tree with support values (Newick)"},
      {kCoreTreePicture, "the core-genome tree drawn as a phylogram"},
      {kMatrixPicture, "the presence/absence matrix beside the core-genome tree"},
      {kReportPage, "this page"},
      {"db/", "the protein database of each strain"},
      {"blastout/", "the hit table of each ordered pair of strains (BLAST tabular format)"},
      {"filter1/", "the best hit of each query that passes both thresholds"},
      {"filter2/", "the reciprocal best-hit pairs of each two strains"},
      {".panrbh/packs/",
       "--layout packed: the hit tables, best hits and reciprocal pairs, two files per strain"},
  };
  // Names must match exactly, so a folder is found only with its closing slash. For a name without
  // an entry the result is empty, and report_html then writes the link alone.
  for (const Entry& e : kEntries) {
    if (e.name == name) return e.what;
  }
  return {};
}

std::string report_html(const RunReport& r) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>panrbh run: " + number(static_cast<int64_t>(r.summary.strains)) + " strains, " +
         number(r.classes.total) + " gene groups</title>\n";
  out += "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n<main>\n";
  out += "<h1>Pan-genome of " + number(static_cast<int64_t>(r.summary.strains)) + " strains</h1>\n";
  // The version is joined to the text around it by the compiler, so PANRBH_VERSION must be a
  // string literal.
  out += "<p>panrbh " PANRBH_VERSION ", the run in this folder.</p>\n";
  out += state_html(r);

  out += "<h2>Summary</h2>\n" + summary_html(r);
  out += "<h2>Figures</h2>\n";
  // The matrix (and the tree when there is one) first, then the two plots side by side.
  size_t plots = 0;
  std::string side;
  // The two plots are collected in side and added after the loop, so they follow the other figures
  // wherever they stand in the list. Within each group the order of r.figures is kept.
  for (const ReportFigure& f : r.figures) {
    if (f.file == kFrequencyPlot || f.file == kAccumulationPlot) {
      side += figure_html(f);
      ++plots;
    } else {
      out += figure_html(f);
    }
  }
  // Without either plot no empty box is written.
  if (plots > 0) out += "<div class=\"side\">\n" + side + "</div>\n";

  out += "<h2>Time per stage</h2>\n" + times_html(r.summary);
  out += "<h2>Failures</h2>\n";
  // Both branches write an element with the id "failures", so it can be found on every page.
  if (r.failures == 0) {
    out += "<p id=\"failures\">None.</p>\n";
  } else {
    // The report may hold fewer lines than were counted: with 250 failures and 100 lines kept, the
    // text says "the first 100 of them".
    out += "<p>" + number(r.failures) + (r.failures == 1 ? " failure line" : " failure lines") +
           " on standard output" +
           (static_cast<size_t>(r.failures) > r.failure_lines.size()
                ? ", the first " + number(static_cast<int64_t>(r.failure_lines.size())) + " of them"
                : std::string()) +
           ":</p>\n<pre id=\"failures\">";
    // The line feed is added after the escaping, because html_text shows control characters as
    // '?'; inside pre it breaks the line.
    for (const std::string& line : r.failure_lines) out += html_text(line) + "\n";
    out += "</pre>\n";
  }

  // The links are relative, so they work only while the page stands in the same folder as the
  // files.
  out += "<h2>Files</h2>\n<p>In the run folder, beside this page:</p>\n<ul class=\"files\">\n";
  for (const std::string& name : r.outputs) {
    const std::string what = output_description(name, name == r.regrouped_table);
    out += "<li><a href=\"" + file_href(name) + "\">" + html_text(name) + "</a>" +
           (what.empty() ? "" : ": " + html_text(what)) + "</li>\n";
  }
  out += "</ul>\n</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace panrbh
