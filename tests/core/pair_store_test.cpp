// The pair store of both layouts: the texts put into rows come back in the pieces the line
// reader gives for a file of the same bytes; a new row replaces what its kind held, and a
// pairing row keeps the best hits beside it; a missing pair is a failure, never an empty text.
#include "core/pair_store.h"

#include <gtest/gtest.h>

#include "core/line_reader.h"
#include "support/scratch.h"

namespace panrbh::testing {
namespace {

const std::vector<std::string> kStrains = {"A", "B c", "D.x"};

// Texts of the forms a run meets: lines with and without a last line feed, none at all, CR LF,
// and a line longer than the line reader's buffer.
std::string text_of(PairKind kind, size_t a, size_t b) {
  const std::string id =
      std::to_string(static_cast<int>(kind)) + std::to_string(a) + std::to_string(b);
  switch ((a * 3 + b) % 4) {
    case 0:
      return "q" + id + "\ts1\t99.0\t100\n" + "q" + id + "\ts2\t50.0\t80\n";
    case 1:
      return "q" + id + "\tno last line feed";
    case 2:
      return "";
    default:
      return "q" + id + "\tcr lf\r\n" + std::string(5000, 'x') + "\n\n";
  }
}

std::vector<std::string> pieces_of_file(const std::string& path, const std::string& text) {
  write_file(path, text);
  std::vector<std::string> pieces;
  EXPECT_TRUE(read_pieces(path, [&](std::string_view p) { pieces.emplace_back(p); }).ok());
  return pieces;
}

void put_all(PairStore& store, PairKind kind, const std::string& record) {
  for (size_t a = 0; a < kStrains.size(); ++a) {
    std::unique_ptr<PairRow> row = store.row(kind, a);
    for (size_t b = 0; b < kStrains.size(); ++b) {
      if (b == a || (kind == PairKind::Pairing && b < a)) continue;
      ASSERT_TRUE(row->put(b, text_of(kind, a, b), record).ok());
    }
    ASSERT_TRUE(row->finish().ok());
  }
}

TEST(PairStore, BothLayoutsGiveBackTheTextsInTheLineReadersPieces) {
  for (Layout layout : {Layout::PerPair, Layout::Packed}) {
    ScratchDir dir;
    WorkingDir here(dir.path());
    for (const char* folder : {"blastout", "filter1", "filter2"}) make_dir(dir / folder);
    std::unique_ptr<PairStore> store = make_pair_store(layout, kStrains);
    put_all(*store, PairKind::HitTable, "record");
    put_all(*store, PairKind::BestHits, "");
    put_all(*store, PairKind::Pairing, "");
    for (PairKind kind : {PairKind::HitTable, PairKind::BestHits, PairKind::Pairing}) {
      for (size_t a = 0; a < kStrains.size(); ++a) {
        for (size_t b = 0; b < kStrains.size(); ++b) {
          if (b == a) continue;
          std::vector<std::string> got;
          platform::Status st =
              store->read(kind, a, b, [&](std::string_view p) { got.emplace_back(p); });
          if (kind == PairKind::Pairing && b < a) {
            EXPECT_FALSE(st.ok()) << "a pairing file names the earlier strain first";
            continue;
          }
          ASSERT_TRUE(st.ok()) << st.text();
          EXPECT_EQ(got, pieces_of_file(dir / "expected", text_of(kind, a, b)))
              << static_cast<int>(layout) << " " << static_cast<int>(kind) << " " << a << b;
        }
      }
    }
  }
}

TEST(PairStore, PackedRowsReplaceTheirKindAndKeepTheBestHitsBesideThePairs) {
  ScratchDir dir;
  WorkingDir here(dir.path());
  std::unique_ptr<PairStore> store = make_pair_store(Layout::Packed, kStrains);
  put_all(*store, PairKind::HitTable, "record");
  EXPECT_TRUE(store->holds(PairKind::HitTable, 0, 1, "record"));
  EXPECT_FALSE(store->holds(PairKind::HitTable, 0, 1, "another record"));
  put_all(*store, PairKind::BestHits, "");
  put_all(*store, PairKind::Pairing, "");

  // The grouping's rewrite of strain 0's pairing files: one put, one left out.
  std::unique_ptr<PairRow> row = store->row(PairKind::Pairing, 0);
  ASSERT_TRUE(row->put(1, "A\tB c\n").ok());
  ASSERT_TRUE(row->finish().ok());
  std::string got;
  ASSERT_TRUE(store->read(PairKind::Pairing, 0, 1, [&](std::string_view p) { got += p; }).ok());
  EXPECT_EQ(got, "A\tB c\n");
  EXPECT_FALSE(store->read(PairKind::Pairing, 0, 2, [](std::string_view) {}).ok());
  got.clear();
  ASSERT_TRUE(store->read(PairKind::BestHits, 0, 2, [&](std::string_view p) { got += p; }).ok());
  EXPECT_EQ(got, text_of(PairKind::BestHits, 0, 2));

  // A new row of hit tables that keeps one pair and drops the other.
  row = store->row(PairKind::HitTable, 0);
  EXPECT_TRUE(row->keep(2));
  ASSERT_TRUE(row->finish().ok());
  EXPECT_FALSE(store->holds(PairKind::HitTable, 0, 1, "record"));
  EXPECT_TRUE(store->holds(PairKind::HitTable, 0, 2, "record"));
  // Best hits compressed against a hit table that is gone are not read as anything.
  EXPECT_FALSE(store->read(PairKind::BestHits, 0, 1, [](std::string_view) {}).ok());
}

}  // namespace
}  // namespace panrbh::testing
