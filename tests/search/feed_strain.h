// Strain files' text given to a ProteinSetBuilder, for the tests of the search's readers.
#pragma once

#include <string_view>

#include "search/mmseqs_hits.h"

namespace panrbh {

// Feeds a strain file's text to the builder as the line reader would: piece by piece, each up to
// and including its LF, and a last, empty piece at the end; then ends the strain.
inline void feed(ProteinSetBuilder& builder, std::string_view text) {
  while (!text.empty()) {
    size_t lf = text.find('\n');
    size_t n = lf == std::string_view::npos ? text.size() : lf + 1;
    builder.piece(text.substr(0, n));
    text.remove_prefix(n);
  }
  builder.piece({});
  builder.end_strain();
}

}  // namespace panrbh
