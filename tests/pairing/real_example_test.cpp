// The pairing stages on real search results: two strains of the bundled example, cut down to
// their chaperonins, elongation factors and ribosomal proteins so that the real search tools run
// in a few seconds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/layout.h"
#include "core/run_folders.h"
#include "pairing/filter1.h"
#include "pairing/filter2.h"
#include "pairing/lengths.h"
#include "platform/process.h"
#include "search/search_stages.h"
#include "support/run_rig.h"

namespace panrbh {
namespace {

using testing::read_file;

// The records of a FASTA text whose header line holds one of the words.
std::string records_with(const std::string& fasta, const std::vector<std::string>& words) {
  std::string out;
  size_t pos = 0;
  while (pos < fasta.size()) {
    // A record starts only at a '>' that opens a line. The + 1 leaves the line feed with the
    // record it ends: in ">a x\nMK\n>b y\nGG\n" the match is at 7, so the first record is bytes 0
    // to 7 and the next starts at 8.
    size_t next = fasta.find("\n>", pos);
    next = next == std::string::npos ? fasta.size() : next + 1;
    std::string_view record(fasta.data() + pos, next - pos);
    // Without a line feed, find gives npos and the whole record counts as header.
    std::string_view header = record.substr(0, record.find('\n'));
    for (const std::string& w : words) {
      if (header.find(w) != std::string_view::npos) {
        out.append(record);
        // A header holding two of the words must add its record once, as the lengths of a repeated
        // ID are summed.
        break;
      }
    }
    pos = next;
  }
  return out;
}

bool has_line(const std::string& text, const std::string& line) {
  // The line feed put in front lets the first line match too. The match covers whole lines, so a
  // longer line that merely contains the text does not count.
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(RealExample, ConservedProteinsPairBetweenTwoBuchneraStrains) {
  const std::vector<std::string> strains = {"BuchAPS", "BuchBp"};
  const std::vector<std::string> words = {"chaperonin", "GroE", "elongation factor",
                                          "ribosomal protein"};
  // Declared before the rig, which gets a pointer to it, and so destroyed after it.
  platform::SystemRunner runner;
  testing::RunRig h(testing::rig_options("", 3, "makeblastdb", "blastp"), &runner);
  for (const std::string& s : strains) {
    std::string full = read_file(std::string(PANRBH_EXAMPLES) + "/buchnera4/" + s + ".fasta");
    h.add_strain(s, records_with(full, words));
  }

  make_run_folder(h.console(), kDbDir);
  const DatabaseStage databases = database_stage(h.plan(), h.executor(), h.console());
  make_run_folder(h.console(), kBlastoutDir);
  const SearchStage searches = search_stage(h.plan(), h.executor(), h.console(), databases.built);
  // Stop here if a search failed, since the filter works on the tables of these searches.
  ASSERT_EQ(searches.counts.failed, 0u) << h.out();

  std::optional<LengthTable> lenmaps = length_stage(h.plan(), h.console());
  ASSERT_TRUE(lenmaps);
  // GroEL of APS: 548 residues.
  const int64_t* groel = lenmaps->find("gi|15616648|ref|NP_239860.1|");
  // The key is the header up to its first blank, bars included.
  ASSERT_NE(groel, nullptr);
  EXPECT_EQ(*groel, 548);
  const PairsMade best_hits =
      filter_stage(h.plan(), *lenmaps, h.pool(), h.console(), searches.tables);
  make_run_folder(h.console(), kFilter2Dir);
  pairing_stage(h.plan(), h.console(), best_hits);
  // The whole console text is compared, so a message from any later stage would fail this too.
  EXPECT_EQ(h.out(), "开始生成blast数据库\n");

  // One table for each search direction; pairing joins both into a single file, named in strain
  // order.
  EXPECT_EQ(testing::list("filter1"),
            (std::vector<std::string>{"BuchAPS.vs.BuchBp.out", "BuchBp.vs.BuchAPS.out"}));
  EXPECT_EQ(testing::list("filter2"), (std::vector<std::string>{"BuchAPS_BuchBp.out"}));
  std::string pairs = read_file("filter2/BuchAPS_BuchBp.out");
  // With no line feed, npos + 1 wraps to 0 and the empty string fails the comparison.
  EXPECT_EQ(pairs.substr(0, pairs.find('\n') + 1), "BuchAPS\tBuchBp\n");
  for (const char* pair : {
           "gi|15616648|ref|NP_239860.1|\tgi|27904533|ref|NP_777659.1|",  // GroEL
           "gi|15616647|ref|NP_239859.1|\tgi|27904532|ref|NP_777658.1|",  // GroES
           "gi|15617115|ref|NP_240328.1|\tgi|27904939|ref|NP_778065.1|",  // ribosomal protein L2
       }) {
    EXPECT_TRUE(has_line(pairs, pair)) << pair;
  }
}

}  // namespace
}  // namespace panrbh
