// Runs with --executor slurm that give the same output, tables and files as a local run: awkward
// names, more searches than an array holds, a throttle, a failing tool, the alignments and tree
// of --core-tree, and the fast search with MMseqs2, with the real tools where users meet them.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "cli/slurm_runs.h"
#include "exec/slurm_rig.h"

namespace panrbh::testing {
namespace {

struct MatchCase {
  std::string name;
  // Fills the input folder and writes the tools; returns panrbh's five arguments.
  std::function<std::vector<std::string>(TourRig&)> setup;
  std::vector<std::string> options;
  std::string run_folder;  // the Slurm run's folder in the scratch folder
  int status;
  size_t arrays;      // task arrays the Slurm run submits, databases and searches
  bool real_cluster;  // on the real cluster, else on the one in this process
  // Its arrays are those of a cluster whose arrays hold at most 11 tasks.
  bool small_arrays = false;
};
void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << c.name;
}

class SlurmMatchesLocal : public ::testing::TestWithParam<MatchCase> {};

TEST_P(SlurmMatchesLocal, SameOutputTablesAndFilesAsALocalRun) {
  const MatchCase& c = GetParam();
  size_t max_array = 11;
  if (c.real_cluster) {
    PANRBH_NEED_SLURM();
    max_array = slurm_max_array_size();
    if (c.small_arrays && max_array > 11) {
      GTEST_SKIP() << "the cluster's MaxArraySize is " << max_array
                   << "; this case needs 11 (PANRBH_SLURM_MAX_ARRAY=11)";
    }
  }
  TourRig rig;
  const std::vector<std::string> args = with(with(c.options, {"--quiet"}), c.setup(rig));
  const Outcome expected = run_in(args, rig.run());
  const std::string run = rig.at(c.run_folder);
  make_dir(run);
  Cluster cluster;
  const Outcome got = c.real_cluster ? run_in(with({"--executor=slurm"}, args), run)
                                     : run_in_here(with({"--executor=slurm"}, args), run, cluster);
  EXPECT_EQ(expected.status, c.status) << expected.out;
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.out, expected.out);
  EXPECT_EQ(got.err, expected.err);
  EXPECT_EQ(got.files, expected.files);
  // The tasks that ran, as the cluster tells them: the run keeps the logs of failed tasks alone.
  const auto tasks =
      tasks_by_array(c.real_cluster ? cluster_tasks_in(run) : cluster.slurm.started());
  EXPECT_EQ(tasks.size(), c.arrays);
  for (const auto& [id, indices] : tasks) EXPECT_LT(indices.back(), max_array) << id;
}

std::vector<std::string> awkward_names(TourRig& rig) {
  rig.copy_tiny3({"BuchBp 'quoted\" $HOME.fasta", "BuchCc & co;`id`|x.fasta",
                  "BuchSg (100%) \xc3\xbc <x>*?.fasta"});
  return {rig.in(), "makeblastdb", "blastp", "50", "70"};
}

std::vector<std::string> twenty_searches(TourRig& rig) {
  small_strains(rig, 5);
  return stub_args(rig, kFakeTools + "/blastp_stub");
}

std::vector<std::string> one_failing_search(TourRig& rig) {
  small_strains(rig, 3);
  // It says why on its standard error, which both runs quote after the Error: line.
  std::string bp = rig.tool("bp",
                            "case \"$*\" in *s2.vs.s3*) echo 'BLAST query error: no luck' >&2; "
                            "exit 7 ;; esac\n"
                            "exec '" +
                                kFakeTools + "/blastp_stub' \"$@\"\n");
  return stub_args(rig, bp);
}

std::vector<std::string> tiny3(TourRig& rig) {
  rig.copy_tiny3();
  return {rig.in(), "makeblastdb", "blastp", "50", "70"};
}

// The alignments and the tree of --core-tree with the real tools, under strain names a shell
// would take apart.
std::vector<std::string> core_tree_awkward(TourRig& rig) {
  std::vector<std::string> args = awkward_names(rig);
  return with({"--core-tree"}, args);
}

std::vector<std::string> core_tree_with_mafft(TourRig& rig) {
  rig.copy_tiny3();
  return {"--core-tree", "--aligner", "mafft", rig.in(), "makeblastdb", "blastp", "50", "70"};
}

INSTANTIATE_TEST_SUITE_P(
    Slurm, SlurmMatchesLocal,
    ::testing::Values(
        // Strain names and a run folder that a shell or sbatch's % patterns would take apart
        // reach the real tools whole.
        MatchCase{"awkward_names", awkward_names, {}, "run 100% & $x 'q'", 0, 2, false},
        // 20 searches, one a task: more than an array of the test cluster may hold.
        MatchCase{"more_searches_than_an_array_holds", twenty_searches, {}, "slurm", 0, 3, false},
        MatchCase{
            "throttled_into_one_array", twenty_searches, {"--jobs", "2"}, "slurm", 0, 2, false},
        // --layout packed: the tasks leave their hit tables in blastout/, and the run packs them
        // where it runs, as each query strain's searches end.
        MatchCase{
            "packed", awkward_names, {"--layout", "packed"}, "run 100% & $x 'q'", 0, 2, false},
        MatchCase{"packed_in_three_arrays",
                  twenty_searches,
                  {"--layout", "packed"},
                  "slurm",
                  0,
                  3,
                  false},
        MatchCase{"a_failing_tool", one_failing_search, {}, "slurm", 1, 2, true},
        MatchCase{"packed_with_a_failing_tool",
                  one_failing_search,
                  {"--layout", "packed"},
                  "slurm",
                  1,
                  2,
                  true},
        // Kalign writes its alignment to a file; the tree program too.
        MatchCase{"core_tree", core_tree_awkward, {}, "run 100% & $x 'q'", 0, 4, false},
        // MAFFT answers on its standard output, which the task keeps as the alignment; its
        // temporary files go below the run folder on the node as well.
        MatchCase{"core_tree_on_the_cluster", core_tree_with_mafft, {}, "slurm", 0, 4, true, true},
        // The fast search with the real MMseqs2: its steps, the queries in two chunks, and the
        // re-checks, each an array (the databases, createdb, the queries' and the subjects'
        // databases, the prefilter, the selves, the candidates, the alignment, convertalis, the
        // re-checks).
        MatchCase{"mmseqs2_awkward_names",
                  awkward_names,
                  {"--search", "mmseqs2"},
                  "run 100% & $x 'q'",
                  0,
                  10,
                  false},
        MatchCase{"mmseqs2_on_the_cluster", tiny3, {"--search", "mmseqs2"}, "slurm", 0, 10, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace panrbh::testing
