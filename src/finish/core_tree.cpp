#include "finish/core_tree.h"

#include <atomic>
#include <cctype>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/console.h"
#include "core/executor.h"
#include "core/finished_outputs.h"
#include "core/layout.h"
#include "core/messages.h"
#include "core/run_plan.h"
#include "core/sha256.h"
#include "core/tool_job.h"
#include "finish/alignment.h"
#include "finish/core_tree_files.h"
#include "finish/extras_table.h"
#include "finish/strain_proteins.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace panrbh {

namespace {

// Where the tree program's -out value stands in its argument vector.
constexpr size_t kTreeOutArg = 4;

std::string state_path(const std::string& name) {
  return platform::join(platform::join(kStateDir, kCoreTreeDir), name);
}

// A core group's alignment, taken from the aligner's standard output (a one-file output, as a
// hit table is): made at .panrbh/partial/core_tree.<name>.aln, kept as
// .panrbh/core_tree/<name>.aln with its record at .panrbh/done/core_tree/<name>. The record is
// set once the argument vector, which names the input, is known.
ToolOutput alignment_output(const std::string& name, const std::string& label) {
  ToolOutput out = state_output(ToolOutput::Kind::HitTable, kCoreTreeDir, name,
                                state_path(name + ".aln"), {}, "alignment " + label);
  out.name = label;  // what failure lines call the group
  out.temp_path += ".aln";
  return out;
}

// The tree program's answer, kept as .panrbh/core_tree/tree.newick; messages call it "core tree".
ToolOutput tree_output() {
  ToolOutput out = state_output(ToolOutput::Kind::HitTable, kCoreTreeDir, "tree",
                                state_path("tree.newick"), {}, "core tree");
  out.temp_path += ".newick";
  return out;
}

// A tool's input, written beside the output it makes (its name with ".fa" for the output's
// extension) and removed when the tool has ended.
std::string input_path(const ToolOutput& out) {
  return out.temp_path.substr(0, out.temp_path.rfind('.')) + ".fa";
}

// The record line of an input the run writes anew each time (its modification time says
// nothing): the digest of its bytes.
std::string content_line(const std::string& content) {
  Sha256 digest;
  digest.update(content);
  return "content\t" + digest.hex() + "\n";
}

// A group's files are named by its row label, which the regrouped table makes of letters and
// digits; anything else (a table edited by hand) falls back to the group's position.
std::string group_file_name(const std::string& label, size_t position) {
  bool plain = !label.empty();
  for (char c : label) plain = plain && std::isalnum(static_cast<unsigned char>(c)) != 0;
  return plain ? label : "group" + std::to_string(position + 1);
}

std::string missing_tool(const std::string& path, const char* option, const char* package) {
  if (platform::find_program(path).ok()) return {};
  const bool bare = path.find(platform::kSeparator) == std::string::npos;
  return "panrbh: --core-tree needs " + path + ", which " +
         (bare ? "is not found on PATH" : "is no executable file") +
         " (install the Debian package " + package + ", or give its path with " + option + " PATH)";
}

// "74427" as "74,427".
std::string grouped_digits(size_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace

std::string core_tree_tools_missing(const Options& options) {
  if (!options.core_tree) return {};
  std::string missing = missing_tool(options.mafft, "--mafft", "mafft");
  if (missing.empty()) missing = missing_tool(options.fasttree, "--fasttree", "fasttree");
  return missing;
}

void CoreTree::skip(const std::string& why) {
  not_made_ = why;
  console_.note("panrbh: core tree: " + why + ", so no tree is made");
}

void CoreTree::fail(const std::string& text) {
  console_.fail(std::string(kTagCoreTree) + " " + text);
}

bool CoreTree::put(const char* name, const std::string& content) {
  platform::Status st = platform::replace_file(platform::join(plan_.staging_dir, name), content);
  if (!st.ok()) {
    console_.fail(kTagCoreTree,
                  platform::Status(st.operation(), platform::join(".", name), st.code()));
    return false;
  }
  written_.emplace_back(name);
  return true;
}

void CoreTree::align() {
  const std::vector<std::string>& names = plan_.PGfirstline;
  const size_t n = names.size();
  if (n < 3) return skip("fewer than three strains");
  PanTable table;
  if (platform::Status st = read_pan_table(plan_.regrouped_table_staged, table); !st.ok()) {
    not_made_ = "the regrouped table cannot be read";
    return console_.fail(kTagCoreTree,
                         platform::Status(st.operation(), plan_.regrouped_table_path, st.code()));
  }
  if (table.strains != names) {
    not_made_ = "the regrouped table names other strains";
    return fail("read " + plan_.regrouped_table_path + ": the header does not name this run's " +
                "strains");
  }
  std::vector<const PanRow*> core;
  for (const PanRow& row : table.rows) {
    if (static_cast<size_t>(row.isolates()) == n) core.push_back(&row);
  }
  if (core.empty()) return skip("no group is held by every strain");
  needed_ = core.size();

  // sequences[g][s]: the protein of strain s in core group g, each strain file read once. Groups
  // of one size may share a protein.
  std::vector<std::vector<std::string>> sequences(core.size(), std::vector<std::string>(n));
  for (size_t s = 0; s < n; ++s) {
    std::unordered_map<std::string, std::vector<size_t>> groups_of;
    for (size_t g = 0; g < core.size(); ++g) groups_of[core[g]->ids[s]].push_back(g);
    std::string key;
    platform::Status st = read_proteins(
        plan_.fasta_paths[s],
        [&](std::string_view id) { return groups_of.count(key.assign(id)) > 0; },
        [&](std::string_view header, std::string_view sequence) {
          auto it = groups_of.find(key.assign(protein_id(header)));
          for (size_t g : it->second) sequences[g][s] = std::string(sequence);
          groups_of.erase(it);  // a later record of the ID names nothing
          return !groups_of.empty();
        });
    if (!st.ok()) return console_.fail(kTagCoreTree, st);
    if (!groups_of.empty()) {
      const auto& [id, groups] = *groups_of.begin();
      return fail("read " + plan_.fasta_paths[s] + ": protein " + id + " of group " +
                  core[groups.front()]->label + " is not in the file");
    }
  }

  // One tool job per group that has no finished alignment of the same input.
  std::vector<ToolOutput> outputs;
  std::vector<ToolJob> jobs;
  std::vector<std::string> inputs;  // written for this run's jobs, removed at the end
  for (size_t g = 0; g < core.size(); ++g) {
    const std::string name = group_file_name(core[g]->label, g);
    const std::string input = alignment_input(sequences[g]);
    sequences[g] = {};
    ToolJob job;
    job.output = alignment_output(name, core[g]->label);
    const std::string in_path = input_path(job.output);
    job.argv = aligner_argv(plan_.options.mafft, in_path);
    job.output_on_stdout = true;
    job.output.record = make_record(job.argv, {}, content_line(input));
    outputs.push_back(job.output);
    if (g == 0) {
      for (const std::string& path :
           {platform::join(kStateDir, kCoreTreeDir), platform::parent(job.output.record_path),
            platform::parent(job.output.temp_path), platform::parent(job.output.log_path)}) {
        if (platform::Status st = platform::make_dirs(path); !st.ok()) {
          return console_.fail(kTagCoreTree, st);
        }
      }
    }
    if (plan_.options.resume && is_finished(job.output)) {
      ++reused_;
      continue;
    }
    if (platform::Status st = platform::replace_file(in_path, input); !st.ok()) {
      console_.fail(kTagCoreTree, st);
      for (const std::string& path : inputs) static_cast<void>(platform::remove_file(path));
      return;
    }
    inputs.push_back(in_path);
    jobs.push_back(std::move(job));
  }
  std::atomic<size_t> run{0}, failed{0}, stopped{0};
  executor_.run(std::move(jobs), [&](const ToolJob& job, const JobEnd& end) {
    switch (end.kind) {
      case JobEnd::Kind::Stopped:
        if (end.started) ++stopped;
        return;
      case JobEnd::Kind::Failed:
        ++run;
        ++failed;
        fail("align " + job.output.name + ": " + end.error);
        console_.note(failure_note(job, end));
        return;
      case JobEnd::Kind::Finished:
        ++run;
        return;
    }
  });
  for (const std::string& path : inputs) static_cast<void>(platform::remove_file(path));
  run_ = run.load();
  failed_ = failed.load();
  stopped_ = stopped.load();
  // An interrupted stage (some jobs were never taken up) ends here; the conductor says so.
  if (reused_ + run_ < needed_) return;

  // The groups joined in row order: every strain has a row in every group.
  std::vector<std::string> rows(n);
  std::vector<size_t> strains(n);
  for (size_t s = 0; s < n; ++s) strains[s] = s;
  const bool tools_failed = failed_ > 0;
  for (size_t g = 0; g < outputs.size() && !tools_failed; ++g) {
    const ToolOutput& out = outputs[g];
    platform::Result<std::string> text = platform::read_whole(out.final_path);
    AlignedGroup group;
    std::string error =
        text.ok() ? read_aligned_group(*text, strains, group) : text.status().text();
    if (!error.empty()) {
      // Output the aligner should not have given: reported, and dropped so a rerun aligns again.
      ++failed_;
      fail("align " + out.name + ": " + error);
      discard(out, true);
      continue;
    }
    for (size_t i = 0; i < n; ++i) rows[group.strains[i]] += group.rows[i];
  }
  if (failed_ > 0) {
    console_.note("panrbh: core tree: " + std::to_string(failed_) + " of " +
                  std::to_string(needed_) + " alignments failed, so no tree is made");
    return;
  }
  columns_ = rows[0].size();
  if (!put(kCoreAlignmentFile, alignment_fasta(names, rows))) return;
  const std::string tree_input = alignment_fasta(safe_names(n), rows);
  tree_input_ = input_path(tree_output());
  tree_record_ = content_line(tree_input);
  if (platform::Status st = platform::replace_file(tree_input_, tree_input); !st.ok()) {
    return console_.fail(kTagCoreTree, st);
  }
  aligned_ = true;
}

void CoreTree::infer() {
  if (!aligned_) return;
  ToolJob job;
  job.output = tree_output();
  job.argv = tree_program_argv(plan_.options.fasttree, tree_input_, job.output.final_path);
  job.out_arg = kTreeOutArg;
  job.output.record = make_record(job.argv, {}, tree_record_);
  const ToolOutput out = job.output;
  bool finished = false;
  if (plan_.options.resume && is_finished(out)) {
    tree_reused_ = finished = true;
  } else {
    std::vector<ToolJob> jobs;
    jobs.push_back(std::move(job));
    executor_.run(std::move(jobs), [&](const ToolJob& ended, const JobEnd& end) {
      if (end.kind == JobEnd::Kind::Failed) {
        fail("infer the tree: " + end.error);
        console_.note(failure_note(ended, end));
      }
      finished = end.kind == JobEnd::Kind::Finished;
    });
  }
  static_cast<void>(platform::remove_file(tree_input_));
  if (!finished) return;

  platform::Result<std::string> text = platform::read_whole(out.final_path);
  if (!text.ok()) return console_.fail(kTagCoreTree, text.status());
  TreePictureText picture;
  picture.title = "Core-genome tree of " + std::to_string(plan_.strain_count()) + " strains";
  picture.subtitle = "FastTree on " + grouped_digits(needed_) + " core genes, " +
                     grouped_digits(columns_) + " aligned columns; rooted at the midpoint";
  CoreTreeFiles files;
  if (std::string error = core_tree_files(*text, plan_.PGfirstline, picture, files);
      !error.empty()) {
    discard(out, true);
    return fail("infer the tree: " + error);
  }
  tree_written_ = put(kCoreTreeFile, files.newick) && put(kCoreTreePicture, files.svg);
}

std::string CoreTree::summary() const {
  if (!not_made_.empty()) return "none (" + not_made_ + ")";
  std::string line = std::to_string(needed_) + " core groups, " + std::to_string(run_) +
                     " aligned, " + std::to_string(reused_) + " reused, " +
                     std::to_string(failed_) + " failed";
  if (stopped_ > 0) line += ", " + std::to_string(stopped_) + " stopped";
  if (tree_written_) {
    line += "; tree of " + std::to_string(plan_.strain_count()) + " strains from " +
            std::to_string(columns_) + " columns" + (tree_reused_ ? " (reused)" : "");
  } else {
    line += "; no tree";
  }
  return line;
}

}  // namespace panrbh
