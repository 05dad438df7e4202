// The extra outputs written from the regrouped table for downstream tools: gene presence/absence
// matrices (CSV and Rtab), summary statistics, two SVG plots and the reference FASTA of one
// protein per group, all in the run folder.
#pragma once

#include <string>
#include <vector>

namespace panrbh {

class Console;
struct RunPlan;

inline constexpr const char* kPresenceAbsenceCsv = "gene_presence_absence.csv";
inline constexpr const char* kPresenceAbsenceRtab = "gene_presence_absence.Rtab";
inline constexpr const char* kSummaryStatistics = "summary_statistics.txt";
inline constexpr const char* kFrequencyPlot = "pangenome_frequency.svg";
inline constexpr const char* kAccumulationPlot = "pangenome_accumulation.svg";
inline constexpr const char* kReferenceFasta = "pan_genome_reference.fa";

// Reads the regrouped table (its staged copy) and the strain files (each once) and writes the six
// files into the staging folder, each whole or not at all; without a regrouped table nothing is
// written. Every failure prints a "writeExtrasErr: " line; the run goes on. Returns the names of
// the files written.
std::vector<std::string> write_extras(const RunPlan& plan, Console& console);

}  // namespace panrbh
