// The run's page, report.html: one self-contained HTML file (no network, no scripts, no outside
// fonts; the figures as data: URIs) with the run's summary, its figures and a link to every
// output with a line on what it is. Every text that comes from the input (strain names, paths)
// is escaped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "finish/extras_stats.h"
#include "run/summary.h"

namespace panrbh {

struct ReportFigure {
  std::string file;     // its output file, linked under the figure
  std::string caption;  // a line under it
  std::string svg;      // the SVG document
};

struct RunReport {
  RunSummary summary;         // as the closing summary has it when the page is written
  std::string input;          // the input folder as given
  std::string identity_text;  // the thresholds as typed
  std::string coverage_text;
  std::string engine;  // the search and where the tools ran, in words
  std::vector<std::string> strains;
  SummaryCounts classes;                   // the regrouped table's groups by class
  bool finished = true;                    // the run reached its end
  long failures = 0;                       // failure lines printed
  std::vector<std::string> failure_lines;  // the first of them
  std::string tree_note;  // why there is no core-genome tree; empty when there is one
  std::vector<ReportFigure> figures;
  std::vector<std::string> outputs;  // the files of the run folder to link, by name
  std::string regrouped_table;       // the name of the regrouped table among them
};

// Text for HTML content and attribute values: & < > " ' escaped, bytes that are not valid UTF-8
// and control characters shown as '?'.
std::string html_text(std::string_view text);

// A relative link ("./name") to a file or folder of the run folder: every byte outside letters,
// digits and - . _ ~ / written as %XX, so that no name can start a scheme or a query.
std::string file_href(std::string_view name);

std::string base64(std::string_view bytes);

// What an output file is, in one line; empty for a name the run does not write.
std::string output_description(std::string_view name, bool regrouped_table);

std::string report_html(const RunReport& report);

}  // namespace panrbh
