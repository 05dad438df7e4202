// A whole run over hit tables known in advance (a blastp stand-in writes them): two proteins pair
// only when each is the other's best hit, whatever the one-way best hits say.
#include <gtest/gtest.h>

#include "cli/tour_rig.h"

namespace panrbh::testing {
namespace {

// A hit of the search tool's tabular format: identity 90 over all 10 residues.
std::string hit(const std::string& query, const std::string& subject) {
  return query + "\t" + subject + "\t90.000\t10\t1\t0\t1\t10\t1\t10\t1e-5\t20.0\\n";
}

TEST(ReciprocalRun, AOneWayBestHitMakesNoPair) {
  TourRig rig;
  write_file(rig.in() + "/A.fasta", ">a1\nMKVLAAGIVA\n>a2\nMSTNPKPQRK\n");
  write_file(rig.in() + "/B.fasta", ">b1\nMKVLAAGIVC\n>b2\nMSTNPKPQRC\n");
  // a1's best hit is b1, but b1's is a2: only a2 and b2 are each other's.
  const std::string bp =
      rig.tool("bp",
               "while [ $# -gt 0 ]; do [ \"$1\" = -out ] && out=$2; shift; done\n"
               "case $out in\n"
               "  *A.vs.B.out) printf '" +
                   hit("a1", "b1") + hit("a2", "b2") +
                   "' > \"$out\" ;;\n"
                   "  *B.vs.A.out) printf '" +
                   hit("b1", "a2") + hit("b2", "a2") +
                   "' > \"$out\" ;;\n"
                   "esac\n");
  RunResult r = run_panrbh(
      {rig.in(), std::string(PANRBH_FAKE_TOOLS) + "/makeblastdb_stub", bp, "50", "70", "--quiet"},
      rig.run());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // a1 and b1 stand alone.
  EXPECT_EQ(read_file(rig.run() + "/PG.tab.txt"),
            "UID\tA\tB\t\n"
            "2CG0001\ta2\tb2\t\n"
            "1CG0001\ta1\t-\t\n"
            "1CG0002\t-\tb1\t\n");
}

}  // namespace
}  // namespace panrbh::testing
