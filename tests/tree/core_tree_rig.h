// The core-tree stage's test rig: stand-ins for the aligner and the tree program, three small
// strains with their regrouped table, and the stage run on a rig's plan.
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/fasta.h"
#include "core/run_plan.h"
#include "support/run_rig.h"
#include "tree/alignment.h"
#include "tree/core_tree.h"

namespace panrbh::testing {

// The aligner answers by padding every sequence with '-' to the longest; the tree program
// answers with a ladder over s0 .. s<n-1>. Either can be told to answer otherwise.
class FakeTreeTools : public platform::ProcessRunner {
 public:
  // By group label: the aligner's exit status (and then no output), or its output text.
  std::map<std::string, int> aligner_status;
  std::map<std::string, std::string> aligner_output;
  int tree_status = 0;
  std::string tree_output;  // empty: the ladder

  using ProcessRunner::run;
  platform::ProcessOutcome run(const Argv& argv, const platform::StartOptions& options) override {
    std::lock_guard lock(mu_);
    calls_.push_back(argv);
    envs_.push_back(options.env);
    // Kalign reads -i and writes -o; MAFFT reads its last argument and answers on standard
    // output; the tree program reads its last argument and writes -out.
    const auto value_of = [&](const char* option) -> std::string {
      auto it = std::find(argv.begin(), argv.end(), option);
      return it != argv.end() && it + 1 != argv.end() ? *(it + 1) : std::string();
    };
    const std::string path = value_of("-i").empty() ? argv.back() : value_of("-i");
    const std::string output = value_of("-o").empty() ? options.stdout_path : value_of("-o");
    const std::string input = read_file(path);
    const std::vector<FastaRecord> records = parse_fasta(input).value();
    if (argv[0].find("fasttree") != std::string::npos) {
      tree_inputs_.push_back(input);
      if (tree_status != 0) return exited(tree_status);
      std::string tree = "s0:0.1,s1:0.2";
      for (size_t i = 2; i < records.size(); ++i) {
        tree = "(" + tree + "):0.05,s" + std::to_string(i) + ":0.3";
      }
      write_file(argv.at(4), tree_output.empty() ? "(" + tree + ");\n" : tree_output);
      return exited(0);
    }
    // The group's label stands between "core_tree." and ".fa" in the input's name.
    size_t from = path.rfind("core_tree.") + 10;
    const std::string label = path.substr(from, path.size() - 3 - from);
    aligner_inputs_[label] = input;
    if (aligner_status.count(label) > 0) return exited(aligner_status[label]);
    std::string out;
    if (aligner_output.count(label) > 0) {
      out = aligner_output[label];
    } else {
      size_t width = 0;
      for (const FastaRecord& r : records) width = std::max(width, r.sequence.size());
      for (const FastaRecord& r : records) {
        out +=
            ">" + r.name + "\n" + r.sequence + std::string(width - r.sequence.size(), '-') + "\n";
      }
    }
    // What the aligner finds in its temporary folder (TMPDIR) as it runs.
    for (const std::string& var : options.env) {
      if (var.rfind("TMPDIR=", 0) == 0)
        tmp_seen_.push_back(var.substr(7) + (exists(var.substr(7)) ? "" : " (missing)"));
    }
    write_file(output, out);
    return exited(0);
  }

  // Labels of the groups aligned since the last clear(), sorted; the tree program's inputs.
  std::set<std::string> aligned() const {
    std::lock_guard lock(mu_);
    std::set<std::string> labels;
    for (const auto& [label, input] : aligner_inputs_) labels.insert(label);
    return labels;
  }
  std::map<std::string, std::string> aligner_inputs() const {
    std::lock_guard lock(mu_);
    return aligner_inputs_;
  }
  std::vector<std::string> tree_inputs() const {
    std::lock_guard lock(mu_);
    return tree_inputs_;
  }
  std::vector<Argv> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::vector<std::vector<std::string>> envs() const {
    std::lock_guard lock(mu_);
    return envs_;
  }
  // The aligners' TMPDIR, each with " (missing)" when it was no folder as the aligner ran.
  std::vector<std::string> tmp_seen() const {
    std::lock_guard lock(mu_);
    return tmp_seen_;
  }
  // Both tools answer as usual again.
  void heal() {
    std::lock_guard lock(mu_);
    aligner_status.clear();
    aligner_output.clear();
    tree_status = 0;
    tree_output.clear();
  }
  void clear() {
    std::lock_guard lock(mu_);
    calls_.clear();
    envs_.clear();
    tmp_seen_.clear();
    aligner_inputs_.clear();
    tree_inputs_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<Argv> calls_;
  std::vector<std::vector<std::string>> envs_;
  std::vector<std::string> tmp_seen_;
  std::map<std::string, std::string> aligner_inputs_;
  std::vector<std::string> tree_inputs_;
};

inline const std::string kSeventy = std::string(35, 'A') + std::string(35, 'C');

// Three strains; two core groups (3CG0001 and 3CG0002) around a group that C lacks and a
// singleton. Sequences over several lines, with a final '*' and CRLF ends.
inline void write_three_strains(const std::string& dir) {
  write_file(dir + "/A.fasta", ">a1 first\nMKV*\n>a2\nMA\n>a3\n" + kSeventy.substr(0, 40) + "\n" +
                                   kSeventy.substr(40) + "\n");
  write_file(dir + "/B.fasta", ">b1\r\nMK\r\nVL\r\n>b2\r\nMA\r\n>b3\r\n" + kSeventy + "W\r\n");
  write_file(dir + "/C.fasta", ">c4 alone\nW\n>c1\nMK\n>c3\n" + kSeventy + "WW\n");
}

inline void add_three_strains(RunRig& rig) {
  write_three_strains(rig.input_dir());
  for (const char* entry : {"A.fasta", "B.fasta", "C.fasta"}) rig.add_entry(entry);
}

inline const std::string kTable =
    "UID\tA\tB\tC\t\n"
    "3CG0001\ta1\tb1\tc1\t\n"
    "2CG0001\ta2\tb2\t-\t\n"
    "3CG0002\ta3\tb3\tc3\t\n"
    "1CG0001\t-\t-\tc4\t\n";

struct StageResult {
  std::string summary;
  std::string out;  // standard output and error of the stage alone
  std::string err;
  std::vector<std::string> written;  // into the staging folder
};

// The staging folder, where the regrouped table stands and the tree files are made.
inline std::string staged(const RunRig& rig) {
  return rig.run_dir() + "/.panrbh/tables";
}

inline void write_table(const RunRig& rig, const std::string& text) {
  make_dir(staged(rig));
  write_file(staged(rig) + "/PG_50_70.txt", text);
}

// Runs both stages of the core tree on rig's plan with the given changes to its options.
template <typename Change>
inline StageResult run_core_tree(RunRig& rig, Change change) {
  RunPlan plan = rig.plan();
  change(plan.options);
  const std::string out_before = rig.out();
  const std::string err_before = rig.err();
  CoreTree tree(plan, rig.executor(), rig.console());
  tree.align();
  tree.infer();
  return {tree.summary(), rig.out().substr(out_before.size()), rig.err().substr(err_before.size()),
          tree.written()};
}

inline StageResult run_core_tree(RunRig& rig) {
  return run_core_tree(rig, [](Options&) {});
}

inline std::string wrapped(const std::string& row) {
  std::string out;
  append_wrapped(out, row);
  return out;
}

}  // namespace panrbh::testing
