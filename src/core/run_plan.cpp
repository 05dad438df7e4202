#include "core/run_plan.h"

#include "core/layout.h"

namespace panrbh {

RunPlan make_plan(Options options, std::vector<std::string> entries) {
  RunPlan plan;
  plan.options = std::move(options);
  plan.files = std::move(entries);
  for (const std::string& entry : plan.files) {
    std::string strain = strain_name(entry);
    plan.fasta_paths.push_back(input_path(plan.options.input, entry));
    plan.db_paths.push_back(db_path(strain));
    plan.PGfirstline.push_back(std::move(strain));
  }
  plan.pg_table_path = kPGTablePath;
  plan.regrouped_table_path =
      regrouped_table_path(plan.options.identity_text, plan.options.coverage_text);
  return plan;
}

}  // namespace panrbh
