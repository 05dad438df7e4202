// The records of pan_genome_reference.fa.
#include "finish/reference_fasta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panrbh {
namespace {

TEST(ReferenceFasta, WritesLabelIdDescriptionAndWrappedSequence) {
  struct Case {
    const char* name;
    std::string label, id, description, sequence;
    std::string written;
  };
  // The cases sit on the edges of the line width: 130 residues give lines of 60, 60 and 10,
  // exactly 60 give one line with no blank line after it, and an empty sequence leaves the header
  // alone. An empty description also drops the blank in front of it.
  const std::vector<Case> cases = {
      {"described", "4CG0001", "gi|15616631|ref|NP_239843.1|",
       "anthranilate synthase component I [Buchnera aphidicola]", std::string(130, 'M'),
       ">4CG0001 gi|15616631|ref|NP_239843.1| anthranilate synthase component I [Buchnera "
       "aphidicola]\n" +
           std::string(60, 'M') + "\n" + std::string(60, 'M') + "\n" + std::string(10, 'M') + "\n"},
      {"no description: no trailing blank", "1CG0002", "p1", "", "MKV", ">1CG0002 p1\nMKV\n"},
      {"exactly sixty residues", "2CG0001", "p2", "d", std::string(60, 'K'),
       ">2CG0001 p2 d\n" + std::string(60, 'K') + "\n"},
      {"no sequence", "2CG0002", "p3", "d", "", ">2CG0002 p3 d\n"},
  };
  for (const Case& c : cases) {
    // Text already in the buffer shows that a record is appended and does not replace what stands
    // there.
    std::string out = "before\n";
    append_reference_record(out, c.label, c.id, c.description, c.sequence);
    EXPECT_EQ(out, "before\n" + c.written) << c.name;
  }
}

}  // namespace
}  // namespace panrbh
