/*
 * Builds the plan of a run from the options, the listed entries and their digests. One pass over
 * the entries fills the per-strain lists in step, so one index fits them all; the table paths then
 * come in pairs, final and staged, under the same file name.
 */
#include "core/run_plan.h"

#include "core/finished_outputs.h"
#include "core/layout.h"
#include "platform/fs.h"

namespace panrbh {

std::string regrouped_table_name(const Options& options) {
  return "PG_" + options.identity_text + "_" + options.coverage_text + ".txt";
}

RunPlan make_plan(Options options, std::vector<std::string> entries,
                  std::vector<std::string> digests) {
  RunPlan plan;
  plan.options = std::move(options);
  plan.files = std::move(entries);
  plan.fasta_digests = std::move(digests);
  // Pads missing digests with empty strings, so every strain index is valid here too.
  plan.fasta_digests.resize(plan.files.size());
  for (const std::string& entry : plan.files) {
    std::string strain = strain_name(entry);
    plan.fasta_paths.push_back(input_path(plan.options.input, entry));
    plan.db_paths.push_back(db_path(strain));
    // Moved last, since db_path() above still needs the name.
    plan.PGfirstline.push_back(std::move(strain));
  }
  const std::string regrouped = regrouped_table_name(plan.options);
  plan.pg_table_path = platform::join(".", kPGTableName);
  plan.regrouped_table_path = platform::join(".", regrouped);
  plan.staging_dir = platform::join(kStateDir, "tables");
  plan.pg_table_staged = platform::join(plan.staging_dir, kPGTableName);
  plan.regrouped_table_staged = platform::join(plan.staging_dir, regrouped);
  return plan;
}

}  // namespace panrbh
