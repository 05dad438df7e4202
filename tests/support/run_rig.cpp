/*
 * Lays out a run inside a scratch folder and hands out a plan over the strains listed so far. The
 * constructor makes the folders and enters the run folder; the add methods write or list entries,
 * and each listing drops the cached plan, which the next plan() call builds again.
 */
#include "support/run_rig.h"

#include <sstream>
#include <stdexcept>

namespace panrbh::testing {

Options rig_options(const std::string& input, int jobs, const std::string& makeblastdb,
                    const std::string& blastp) {
  Options options;
  options.input = input;
  options.makeblastdb = makeblastdb;
  options.blastp = blastp;
  options.identity_text = "50";
  options.coverage_text = "70";
  options.identity = 50;
  options.coverage = 70;
  options.jobs = jobs;
  return options;
}

platform::OutputFile RunRig::open_output(const std::string& path) {
  platform::OutputFile file;
  if (!file.create(path).ok()) throw std::runtime_error("cannot create " + path);
  return file;
}

// Members are built in the order the header declares them, not the order here, so the scratch
// folder comes before the paths and the pool before the executor. The comma expression makes both
// folders before the working directory moves into one of them. Being declared last, cwd_ is
// destroyed first, and the old directory is back before the scratch folder is removed.
RunRig::RunRig(Options options, platform::ProcessRunner* runner, const std::string& run_dir)
    : input_dir_(scratch_ / "in"),
      run_dir_(run_dir.empty() ? scratch_ / "run" : run_dir),
      options_(std::move(options)),
      out_file_(open_output(scratch_ / "out.txt")),
      err_file_(open_output(scratch_ / "err.txt")),
      console_(out_file_, err_file_),
      pool_(options_.jobs, &console_),
      executor_(pool_, runner != nullptr ? *runner : no_tools_),
      cwd_((make_dir(run_dir_), make_dir(input_dir_), run_dir_)) {
  if (options_.input.empty()) options_.input = input_dir_;
}

RunRig::~RunRig() = default;

void RunRig::add_strain(const std::string& strain, const std::string& content) {
  write_file(input_dir_ + "/" + strain + ".fasta", content);
  add_entry(strain + ".fasta");
}

void RunRig::add_entry(const std::string& entry) {
  entries_.push_back(entry);
  // A reference taken from an earlier plan() call dangles from here on.
  plan_.reset();
}

void RunRig::add_input_folder() {
  for (const std::string& name : list(options_.input)) add_entry(name);
}

const RunPlan& RunRig::plan() {
  if (!plan_) plan_ = std::make_unique<RunPlan>(make_plan(options_, entries_));
  return *plan_;
}

std::vector<std::string> RunRig::out_lines_starting(const std::string& prefix) const {
  std::vector<std::string> lines;
  std::istringstream in(out());
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

}  // namespace panrbh::testing
