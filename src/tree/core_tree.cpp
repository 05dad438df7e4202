#include "tree/core_tree.h"

#include <cctype>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/console.h"
#include "core/executor.h"
#include "core/fasta.h"
#include "core/finished_outputs.h"
#include "core/layout.h"
#include "core/messages.h"
#include "core/notes.h"
#include "core/pg_table.h"
#include "core/run_plan.h"
#include "core/sha256.h"
#include "core/tool_batch.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "tree/alignment.h"
#include "tree/core_tree_files.h"

namespace panrbh {

namespace {

constexpr JobStage kAlignmentJobs{"alignments", "panrbh-align"};
constexpr JobStage kTreeJobs{"tree", "panrbh-tree"};

// The tools' temporary folder, relative to the run folder.
std::string temp_dir() {
  return platform::join(kStateDir, kToolTempDir);
}

// Removes the tools' temporary folder when the stage ends, however it ends.
struct TempDirRemover {
  std::string path;
  explicit TempDirRemover(std::string p) : path(std::move(p)) {}
  TempDirRemover(const TempDirRemover&) = delete;
  TempDirRemover& operator=(const TempDirRemover&) = delete;
  ~TempDirRemover() { static_cast<void>(platform::remove_tree(path)); }
};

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

platform::Status missing_tool(const std::string& path, const char* option, const char* package) {
  if (platform::find_program(path).ok()) return {};
  const bool bare = path.find(platform::kSeparator) == std::string::npos;
  return platform::Status::failure(notes::core_tree_tool_missing(path, bare, option, package));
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

platform::Status core_tree_tools_missing(const Options& options) {
  if (!options.core_tree) return {};
  platform::Status missing = options.aligner == Aligner::Kalign
                                 ? missing_tool(options.kalign, "--kalign", "kalign")
                                 : missing_tool(options.mafft, "--mafft", "mafft");
  if (missing.ok()) missing = missing_tool(options.fasttree, "--fasttree", "fasttree");
  return missing;
}

void CoreTree::skip(const std::string& why) {
  not_made_ = platform::Status::failure(why);
  console_.tell(notes::no_core_tree(why));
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
  if (n < 3) return skip(notes::too_few_strains_for_tree());
  PanTable table;
  if (platform::Status st = read_pan_table(plan_.regrouped_table_staged, table); !st.ok()) {
    not_made_ = platform::Status::failure(notes::regrouped_table_unreadable());
    return console_.fail(kTagCoreTree,
                         platform::Status(st.operation(), plan_.regrouped_table_path, st.code()));
  }
  if (table.strains != names) {
    not_made_ = platform::Status::failure(notes::regrouped_table_other_strains());
    return fail("read " + plan_.regrouped_table_path + ": the header does not name this run's " +
                "strains");
  }
  std::vector<PanRow> core;
  for (PanRow row : table.rows()) {
    if (static_cast<size_t>(row.isolates()) == n) core.push_back(row);
  }
  if (core.empty()) return skip(notes::no_core_group());
  alignments_.needed = core.size();

  // sequences[g][s]: the protein of strain s in core group g, each strain file read once. Groups
  // of one size may share a protein.
  std::vector<std::vector<std::string>> sequences(core.size(), std::vector<std::string>(n));
  for (size_t s = 0; s < n; ++s) {
    std::unordered_map<std::string, std::vector<size_t>> groups_of;
    for (size_t g = 0; g < core.size(); ++g) groups_of[std::string(core[g].id_of(s))].push_back(g);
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
                  std::string(core[groups.front()].label()) + " is not in the file");
    }
  }

  // One tool job per group; a group with a finished alignment of the same input is taken over.
  ToolBatch batch(
      kAlignmentJobs, console_, plan_.options.resume,
      {kTagCoreTree, [](const ToolJob& job) { return "align " + job.output.name + ": "; }});
  std::vector<ToolOutput> outputs;
  std::vector<std::string> inputs;  // written for this run's jobs, removed at the end
  const std::string& aligner =
      plan_.options.aligner == Aligner::Kalign ? plan_.options.kalign : plan_.options.mafft;
  // The aligners' temporary files (MAFFT's) go below the run folder, by a path that holds
  // wherever the tools run, and go when the stage ends.
  platform::Result<std::string> here = platform::current_dir();
  if (!here.ok()) return console_.fail(kTagCoreTree, here.status());
  const std::string tmp_dir = platform::join(*here, temp_dir());
  TempDirRemover remove_tmp{temp_dir()};
  if (platform::Status st = platform::make_dirs(temp_dir()); !st.ok()) {
    return console_.fail(kTagCoreTree, st);
  }
  for (size_t g = 0; g < core.size(); ++g) {
    const std::string label(core[g].label());
    const std::string name = group_file_name(label, g);
    const std::string input = alignment_input(sequences[g]);
    const ToolOutput made = alignment_output(name, label);
    const std::string in_path = input_path(made);
    ToolJob job = aligner_job(plan_.options.aligner, aligner, in_path, made.final_path, tmp_dir);
    job.output = made;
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
    if (!batch.will_run(batch.add(std::move(job)))) continue;
    if (platform::Status st = platform::replace_file(in_path, input); !st.ok()) {
      console_.fail(kTagCoreTree, st);
      for (const std::string& path : inputs) static_cast<void>(platform::remove_file(path));
      alignments_.reused = batch.counts().reused;
      return;
    }
    inputs.push_back(in_path);
  }
  alignments_ = batch.run(executor_);
  for (const std::string& path : inputs) static_cast<void>(platform::remove_file(path));
  made_ = alignments_.run - alignments_.failed;
  // An interrupted stage (some jobs were never taken up) ends here; the conductor says so.
  if (alignments_.reused + alignments_.run < alignments_.needed) return;

  // The groups joined in row order: every strain has a row in every group.
  std::vector<std::string> rows(n);
  std::vector<size_t> strains(n);
  for (size_t s = 0; s < n; ++s) strains[s] = s;
  const bool tools_failed = alignments_.failed > 0;
  for (size_t g = 0; g < outputs.size() && !tools_failed; ++g) {
    const ToolOutput& out = outputs[g];
    platform::Result<std::string> text = platform::read_whole(out.final_path);
    platform::Result<AlignedGroup> group =
        text.ok() ? read_aligned_group(*text, strains, sequences[g], names) : text.status();
    sequences[g] = {};
    if (!group.ok()) {
      // Output the aligner should not have given: reported, and dropped so a rerun aligns again.
      ++alignments_.failed;
      --(batch.reused(g) ? alignments_.reused : made_);
      fail("align " + out.name + ": " + group.status().text());
      discard(out, true);
      continue;
    }
    join_group(rows, *group);
  }
  if (alignments_.failed > 0) {
    return console_.tell(notes::alignments_failed(alignments_.failed, alignments_.needed));
  }
  columns_ = rows[0].size();
  if (!put(kCoreAlignmentFile, alignment_fasta(names, rows))) return;
  // The tree program gets the columns where the strains differ: the others weigh alike on
  // every tree, yet make up most columns of strains of one species, and its time grows with
  // them. Its branch lengths are then per variable column, and are scaled back to per column of
  // the whole alignment. Without a variable column it gets them all (and gives a star).
  const std::vector<size_t> variable = variable_columns(rows);
  variable_ = variable.size();
  const std::string tree_input =
      alignment_fasta(safe_names(n), variable.empty() ? rows : columns_of(rows, variable));
  tree_input_ = input_path(tree_output());
  tree_record_ = content_line(tree_input);
  if (platform::Status st = platform::replace_file(tree_input_, tree_input); !st.ok()) {
    return console_.fail(kTagCoreTree, st);
  }
  aligned_ = true;
}

void CoreTree::infer() {
  if (!aligned_) return;
  const ToolOutput made = tree_output();
  ToolJob job = tree_program_job(plan_.options.fasttree, tree_input_, made.final_path);
  job.output = made;
  job.output.record = make_record(job.argv, {}, tree_record_);
  const ToolOutput out = job.output;
  ToolBatch batch(kTreeJobs, console_, plan_.options.resume,
                  {kTagCoreTree, [](const ToolJob&) { return std::string("infer the tree: "); }});
  batch.add(std::move(job));
  batch.run(executor_);
  tree_reused_ = batch.reused(0);
  static_cast<void>(platform::remove_file(tree_input_));
  if (!batch.finished(0)) return;

  platform::Result<std::string> text = platform::read_whole(out.final_path);
  if (!text.ok()) return console_.fail(kTagCoreTree, text.status());
  TreePictureText picture;
  picture.title = "Core-genome tree of " + std::to_string(plan_.strain_count()) + " strains";
  picture.subtitle = "FastTree on " + grouped_digits(alignments_.needed) + " core genes, " +
                     grouped_digits(columns_) + " aligned columns" +
                     (variable_ > 0 ? " (" + grouped_digits(variable_) + " variable)"
                                    : std::string(", none variable")) +
                     "; rooted at the midpoint";
  const double scale =
      variable_ > 0 ? static_cast<double>(variable_) / static_cast<double>(columns_) : 1.0;
  platform::Result<CoreTreeFiles> files = core_tree_files(*text, plan_.PGfirstline, picture, scale);
  if (!files.ok()) {
    discard(out, true);
    return fail("infer the tree: " + files.status().text());
  }
  tree_written_ = put(kCoreTreeFile, files->newick) && put(kCoreTreePicture, files->svg);
}

std::string CoreTree::summary() const {
  if (!not_made_.ok()) return notes::core_tree_none(not_made_.text());
  notes::CoreTreeFigures figures;
  figures.groups = alignments_.needed;
  figures.aligned = made_;
  figures.reused = alignments_.reused;
  figures.failed = alignments_.failed;
  figures.stopped = alignments_.stopped;
  figures.tree = tree_written_;
  figures.tree_reused = tree_reused_;
  figures.strains = plan_.strain_count();
  figures.columns = columns_;
  return notes::core_tree_made(figures);
}

}  // namespace panrbh
