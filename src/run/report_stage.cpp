/*
 * Makes the last two outputs of a run in the staging folder: the matrix picture and then the page
 * that embeds it. write_report reads the staged regrouped table and, when one was made, the
 * core-genome tree, draws the matrix from them, fills a RunReport and passes it to report_html.
 * The other figures must already be staged, as they are read back from there. Failures are
 * reported on the console, and the names returned are those of the files really written, so a
 * caller can tell a partial result from a whole one.
 */
#include "run/report_stage.h"

#include <algorithm>
#include <optional>

#include "core/console.h"
#include "core/layout.h"
#include "core/messages.h"
#include "core/notes.h"
#include "core/pg_table.h"
#include "core/run_plan.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "run/report.h"
#include "run/summary.h"
#include "tree/matrix_svg.h"
#include "tree/newick.h"

namespace panrbh {

namespace {

bool has(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The limit on tools at once is told only for runs on this machine: one job gives "at most 1 tool
// at once on this machine", four give "at most 4 tools at once".
std::string engine_text(const Options& o) {
  std::string text = o.search == SearchEngine::Mmseqs2
                         ? "MMseqs2, borderline queries re-checked with blastp (NCBI BLAST+)"
                         : "blastp (NCBI BLAST+)";
  if (o.executor == ExecutorKind::Slurm) {
    text += "; tools run as Slurm tasks";
  } else {
    text += "; at most " + std::to_string(o.jobs) + (o.jobs == 1 ? " tool" : " tools") +
            " at once on this machine";
  }
  return text;
}

}  // namespace

std::vector<std::string> write_report(const RunPlan& plan, Console& console,
                                      const RunSummary& summary,
                                      const std::vector<std::string>& made) {
  // A name is added only once its file is written, so every early return hands back just what is
  // in the staging folder.
  std::vector<std::string> written;
  const std::string& dir = plan.staging_dir;
  // The status is built again with "./name", so that the message names the output where the user
  // expects it and not its path in the staging folder.
  auto fail = [&](const platform::Status& st, const char* name) {
    console.fail(kTagWriteExtras,
                 platform::Status(st.operation(), platform::join(".", name), st.code()));
  };
  PanTable table;
  // Without the table there is neither a matrix nor class counts, so nothing is written.
  if (platform::Status st = read_pan_table(plan.regrouped_table_staged, table); !st.ok()) {
    console.fail(kTagWriteExtras,
                 platform::Status(st.operation(), plan.regrouped_table_path, st.code()));
    return written;
  }

  // The tree as its picture shows it: rooted at its midpoint, smaller clades first.
  std::string tree_note;
  std::optional<Tree> tree;
  // tree_note stays empty only when a tree was read and parsed. Each other branch leaves tree
  // empty and gives the reason, which goes to the matrix picture and into the report.
  if (!plan.options.core_tree) {
    tree_note = "no core-genome tree: run with --core-tree for one";
  } else if (!has(made, kCoreTreeFile)) {
    tree_note = "the core-genome tree was not made";
  } else {
    platform::Result<std::string> text = platform::read_whole(platform::join(dir, kCoreTreeFile));
    // A failed read is carried over as a failed parse, so the one test of parsed covers both and
    // the status reported is that of the step that failed.
    platform::Result<Tree> parsed =
        text.ok() ? parse_newick(*text) : platform::Result<Tree>(text.status());
    if (parsed.ok()) {
      tree = std::move(*parsed);
      midpoint_root(*tree);
      ladderize(*tree);
    } else {
      tree_note = "the core-genome tree could not be read back";
      console.fail(kTagWriteExtras, parsed.status());
    }
  }
  platform::Result<std::string> matrix =
      pangenome_matrix_svg(table, tree ? &*tree : nullptr, tree_note);
  if (!matrix.ok()) {
    console.fail(kTagWriteExtras, matrix.status());
    tree_note = "the core-genome tree does not fit the table";
    matrix = pangenome_matrix_svg(table, nullptr, tree_note);
  }
  // The picture is written before its text is moved into the report further down, since the move
  // leaves matrix without it.
  if (platform::Status st = platform::replace_file(platform::join(dir, kMatrixPicture), *matrix);
      !st.ok()) {
    fail(st, kMatrixPicture);
    return written;
  }
  written.emplace_back(kMatrixPicture);

  RunReport report;
  report.summary = summary;
  report.summary.strains = plan.strain_count();
  // Taken after the tree and matrix steps, so that failures reported there are on the page too. A
  // failure later in this function returns without a page, so none is missing from a page that was
  // written.
  report.failures = console.failures();
  report.failure_lines = console.failure_lines();
  // Replaces what the copied summary held. report.finished keeps its default of true, so the
  // page's state line depends on the failures alone.
  report.summary.ended = notes::ended_complete(report.failures > 0);
  report.input = plan.options.input;
  report.identity_text = plan.options.identity_text;
  report.coverage_text = plan.options.coverage_text;
  report.engine = engine_text(plan.options);
  report.strains = table.strains;
  report.classes = summarize(table);
  report.tree_note = tree_note;
  report.figures.push_back({kMatrixPicture,
                            tree ? "Gene presence and absence beside the core-genome tree"
                                 : "Gene presence and absence (" + tree_note + ")",
                            std::move(*matrix)});
  struct Figure {
    const char* file;
    const char* caption;
  };
  for (const Figure& f : {Figure{kCoreTreePicture, "The core-genome tree"},
                          Figure{kFrequencyPlot, "Gene groups by the number of strains"},
                          Figure{kAccumulationPlot, "Core and pan genome as strains are added"}}) {
    // A figure that was not made is passed over without a message; one that was made but cannot be
    // read ends the stage without a page, though the matrix picture stays in the result.
    if (!has(made, f.file)) continue;
    platform::Result<std::string> svg = platform::read_whole(platform::join(dir, f.file));
    if (!svg.ok()) {
      fail(svg.status(), f.file);
      return written;
    }
    report.figures.push_back({f.file, f.caption, std::move(*svg)});
  }
  // The list follows the order of run_outputs. The matrix picture is found in written and not in
  // made, and the page is named outright because it is linked before it exists.
  for (const RunOutput& output : run_outputs(regrouped_table_name(plan.options))) {
    if (has(made, output.name) || has(written, output.name) || output.name == kReportPage) {
      report.outputs.push_back(output.name);
    }
  }
  // The folders are not among run_outputs and are added by hand to suit the layout. Their closing
  // slash is part of the name that output_description looks up.
  if (plan.options.layout == Layout::Packed) {
    report.outputs.push_back(std::string(kDbDir) + "/");
    report.outputs.push_back(".panrbh/packs/");
  } else {
    for (const char* folder : {kDbDir, kBlastoutDir, kFilter1Dir, kFilter2Dir}) {
      report.outputs.push_back(std::string(folder) + "/");
    }
  }
  // report_html compares each output with this name to pick the regrouped table's description.
  report.regrouped_table = regrouped_table_name(plan.options);

  if (platform::Status st =
          platform::replace_file(platform::join(dir, kReportPage), report_html(report));
      !st.ok()) {
    fail(st, kReportPage);
    return written;
  }
  written.emplace_back(kReportPage);
  return written;
}

}  // namespace panrbh
