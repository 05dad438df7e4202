// The core-genome tree (--core-tree). Every group of the regrouped table that every strain holds
// has one protein per strain; each such group is aligned (Kalign, or MAFFT) as a tool job of its
// own, each alignment is checked against the group's proteins, the alignments are joined in row
// order into core_gene_alignment.aln (one record per strain), and FastTree infers a tree from
// its variable columns, written as core_gene_tree.newick (branch lengths per column of the whole
// alignment) and drawn as core_gene_tree.svg.
//
// The tools see the proteins under generated names (s0, s1, ... in strain order), never the strain
// names. Each finished alignment, and the tree program's answer, is kept under .panrbh/core_tree/
// with a record of the tool's arguments and a digest of its input, so that a run with --resume
// reuses what still matches and reruns what a changed table or strain file touches. The three
// files are made in the staging folder, to be moved into the run folder with the tables.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/layout.h"
#include "core/tool_batch.h"
#include "platform/status.h"

namespace panrbh {

class Console;
class Executor;
struct Options;
struct RunPlan;

// Below the state folder: the finished alignments and the tree program's answer.
inline constexpr const char* kCoreTreeDir = "core_tree";

// Whether a run with --core-tree can make its tree: a failure names a tool that cannot be started
// (a path that is no executable file, a bare name not found on PATH); ok when both tools are
// there, or without --core-tree.
platform::Status core_tree_tools_missing(const Options& options);

class CoreTree {
 public:
  CoreTree(const RunPlan& plan, Executor& executor, Console& console)
      : plan_(plan), executor_(executor), console_(console) {}

  // The alignment stage: reads the regrouped table (its staged copy) and the core groups' proteins
  // (each strain file once), aligns every core group (reusing finished alignments with --resume)
  // and writes core_gene_alignment.aln. With fewer than three strains or no core group it says
  // so in one line on standard error and does nothing else.
  void align();
  // The tree stage: the tree program on the joined alignment, then the Newick file and the
  // picture. Does nothing when align() gave no alignment.
  void infer();
  // The files made in the staging folder.
  const std::vector<std::string>& written() const { return written_; }

  // The closing summary's line on the core tree.
  std::string summary() const;

 private:
  void skip(const std::string& why);
  // Writes a file into the staging folder and notes it; a failure is reported.
  bool put(const char* name, const std::string& content);
  void fail(const std::string& text);

  const RunPlan& plan_;
  Executor& executor_;
  Console& console_;

  platform::Status not_made_;  // why no alignment was attempted; ok when one was
  // needed: the core groups; failed: run or reused, without a whole alignment.
  ToolJobCounts alignments_;
  size_t made_ = 0;          // of those run, the ones that gave a whole alignment
  bool aligned_ = false;     // core_gene_alignment.aln and the tree program's input are written
  size_t columns_ = 0;       // of the joined alignment
  size_t variable_ = 0;      // of those, the ones where strains differ (the tree program's)
  std::string tree_input_;   // path of the tree program's input
  std::string tree_record_;  // the record line of its content
  bool tree_reused_ = false;
  bool tree_written_ = false;
  std::vector<std::string> written_;
};

}  // namespace panrbh
