// The run's page of a 300-strain pan-genome opened in headless Chromium: the matrix beside its
// tree, the tree and both plots on screen with a size, decoded, nothing fetched and nothing on the
// console, though strain names hold markup and bytes that are no UTF-8.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/layout.h"
#include "core/run_plan.h"
#include "finish/extras.h"
#include "run/report_stage.h"
#include "run/summary.h"
#include "support/browser.h"
#include "support/clade_table.h"
#include "support/run_rig.h"
#include "tree/core_tree_files.h"
#include "tree/newick.h"

namespace panrbh::testing {
namespace {

// Fills the staging folder by hand, with synthetic data in place of tool output, then has
// write_report build the page and Chromium load it. Where Chromium is absent the test is skipped,
// not failed.
TEST(ReportInChromium, ThreeHundredStrainsShowEveryFigureWithoutAConsoleMessage) {
  if (chromium_path().empty()) {
    GTEST_SKIP() << "chromium is not installed; scripts/deps.sh (run by scripts/test.sh) "
                    "installs it";
  }
  // The three awkward names must be in place before clade_table runs, because the tree's leaves
  // are later looked up in this same list byte for byte.
  std::vector<std::string> strains = numbered_strains(300);
  strains[0] = "a<b>&\"c'";
  strains[1] = "名前 β";
  strains[2] = "bad\xff" + std::string(60, 'x');
  const CladeTable synthetic = clade_table(strains, 3000, 7);

  Options options = rig_options("");
  options.core_tree = true;
  RunRig rig(options);
  for (const std::string& s : strains) rig.add_strain(s, ">q1 protein\nMKV\n");
  const RunPlan& plan = rig.plan();
  make_dir(plan.staging_dir);
  write_file(plan.regrouped_table_staged, pan_table_text(synthetic.table));
  std::vector<std::string> made = write_extras(plan, rig.console());
  ASSERT_EQ(made.size(), std::size(kExtraOutputs)) << rig.out() << rig.err();
  // write_extras did not make the table, so its name is added by hand, as are those of the two
  // tree files below; write_report is given the whole list.
  made.push_back(regrouped_table_name(plan.options));
  // The tree as the tree program gives it: over s0 .. s299.
  std::string generated = synthetic.newick;
  std::vector<std::string> safe;
  // The number in a safe name is the strain's index in strains, so the third strain, with the bad
  // byte, becomes s2.
  for (size_t s = 0; s < strains.size(); ++s) safe.push_back("s" + std::to_string(s));
  {
    platform::Result<Tree> tree = parse_newick(synthetic.newick);
    ASSERT_TRUE(tree.ok()) << tree.status().text();
    for (TreeNode& node : tree->nodes) {
      // Only leaves carry strain names; an inner node's label would fail the lookup below.
      if (!node.children.empty()) continue;
      auto at = std::find(strains.begin(), strains.end(), node.label);
      // Must stop the test here: a label not found would give index 300, one past the end of safe.
      ASSERT_NE(at, strains.end()) << node.label;
      node.label = safe[static_cast<size_t>(at - strains.begin())];
    }
    generated = write_newick(*tree);
  }
  platform::Result<CoreTreeFiles> files =
      core_tree_files(generated, strains, {"Core-genome tree", "", "substitutions per site"});
  ASSERT_TRUE(files.ok()) << files.status().text();
  write_file(plan.staging_dir + "/" + kCoreTreeFile, files->newick);
  write_file(plan.staging_dir + "/" + kCoreTreePicture, files->svg);
  made.emplace_back(kCoreTreeFile);
  made.emplace_back(kCoreTreePicture);

  RunSummary summary;
  summary.stage_seconds = {{"search", 12.5, 20, 0.1}};
  const std::vector<std::string> page = write_report(plan, rig.console(), summary, made);
  ASSERT_EQ(page.size(), 2u) << rig.out();
  const std::string report = plan.staging_dir + "/" + kReportPage;
  const std::string html = read_file(report);
  EXPECT_NE(html.find("beside the core-genome tree"), std::string::npos);

  ScratchDir browser_dir;
  PageProbe probe = probe_page(report, browser_dir.path());
  ASSERT_TRUE(probe.loaded) << probe.failure;
  // The text after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(probe.console.empty()) << probe.console.front();
  EXPECT_TRUE(probe.errors.empty()) << probe.errors.front();
  for (const std::string& url : probe.resources) {
    EXPECT_EQ(url.rfind("data:", 0), 0u) << "fetched " << url;
  }
  // The matrix, the tree and the two plots.
  ASSERT_EQ(probe.images.size(), 4u);
  for (const ImageOnScreen& image : probe.images) {
    // The natural width comes from the decoded picture and the width from the layout, so a broken
    // figure is caught even if the page reserves room for it.
    EXPECT_GT(image.natural_width, 0) << "a figure that does not decode";
    EXPECT_GT(image.width, 100);
    EXPECT_GT(image.height, 100);
  }
  EXPECT_EQ(probe.state, "This run finished without failures.");

  RunResult shot = screenshot(report, browser_dir / "page.png", 1280, 1600, browser_dir.path());
  EXPECT_EQ(shot.status, 0) << shot.err;
  // A PNG file starts with one non-ASCII byte before the letters PNG, hence the offset of 1.
  EXPECT_EQ(read_file(browser_dir / "page.png").substr(1, 3), "PNG");
}

}  // namespace
}  // namespace panrbh::testing
