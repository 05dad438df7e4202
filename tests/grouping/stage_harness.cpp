/*
 * Turns a ModelInput into files in a run folder, runs the grouping stage on them and collects what
 * it leaves behind. Inputs are written first, then prepare may disturb the folder, then the table
 * is written and closed, and only after that are the results read.
 */
#include "grouping/stage_harness.h"

#include <stdexcept>

#include "core/layout.h"
#include "core/messages.h"
#include "core/pg_table.h"
#include "core/writer.h"
#include "finish/regroup.h"
#include "grouping/grouping.h"
#include "support/run_rig.h"

namespace panrbh::testing {

StageOutput run_grouping_stage(const ModelInput& input, bool regroup,
                               const std::function<void(const std::string&)>& prepare,
                               size_t read_block) {
  Options options = rig_options("");
  // These two texts match the 30 and 50 in the name PG_30_50.txt read below.
  options.identity_text = "30";
  options.coverage_text = "50";
  RunRig rig(options, nullptr);
  const std::string& in = rig.input_dir();
  const std::string& run = rig.run_dir();
  make_dir(run + "/filter2");
  for (size_t i = 0; i < input.strains.size(); ++i) {
    if (input.fasta[i]) write_file(in + "/" + input.strains[i] + ".fasta", *input.fasta[i]);
    // A strain without a FASTA file is still entered, so it keeps its column and the stage meets a
    // file it cannot open.
    rig.add_entry(input.strains[i] + ".fasta");
  }
  for (const auto& [key, bytes] : input.pairing) {
    write_file(
        run + "/filter2/" + pairing_file_name(input.strains[key.first], input.strains[key.second]),
        bytes);
  }

  if (prepare) prepare(run);

  StageOutput out;
  {
    BufferedWriter PGfile(rig.console(), kTagWriteTable, BufferedWriter::kTableBlockBytes);
    if (!PGfile.create(rig.plan().pg_table_path).ok()) throw std::runtime_error("no table");
    writePGheader(PGfile, rig.plan().PGfirstline);
    grouping_stage(rig.plan(), PGfile, rig.console(), nullptr, nullptr, read_block);
    // Closed before failed() is asked and before regroupPG or read_file needs the table.
    PGfile.close();
    out.table_failed = PGfile.failed();
  }
  if (regroup) regroupPG(rig.plan(), rig.console());

  out.table = read_file(run + "/PG.tab.txt");
  if (regroup) out.regrouped = read_file(run + "/PG_30_50.txt");
  out.console = rig.out();
  out.filter2 = list(run + "/filter2");
  out.state = list(run + "/.panrbh");
  for (size_t i = 0; i < input.strains.size(); ++i) {
    for (size_t j = i + 1; j < input.strains.size(); ++j) {
      std::string path = run + "/filter2/" + pairing_file_name(input.strains[i], input.strains[j]);
      // A missing file leaves no key, which keeps it distinct from an empty one.
      if (exists(path)) out.pairing[{static_cast<int>(i), static_cast<int>(j)}] = read_file(path);
    }
  }
  return out;
}

}  // namespace panrbh::testing
