/*
 * Hands over the wanted proteins of a strain file one at a time, reusing one header and one
 * sequence buffer, and wraps sequences into lines.
 */
#include "core/fasta.h"

#include "core/layout.h"
#include "core/line_reader.h"

namespace panrbh {

platform::Status read_proteins(
    const std::string& path, const std::function<bool(std::string_view id)>& want,
    const std::function<bool(std::string_view header, std::string_view sequence)>& take) {
  std::string header;  // of the wanted protein being read; empty when none is
  std::string sequence;
  bool reading = false;
  bool more = true;
  platform::Status st = read_pieces(path, [&](std::string_view piece) {
    std::string_view line = seqTrim(piece);
    if (is_header_line(line)) {
      if (reading) {
        more = take(header, sequence);
        if (!more) return false;
      }
      reading = want(protein_id(line));
      if (reading) {
        header.assign(line);
        sequence.clear();
      }
    } else if (reading) {
      sequence.append(line);
    }
    return true;
  });
  // No header follows the last protein, so it is handed over here; more is false when take has
  // already asked to stop, which keeps that protein from being handed over twice.
  if (st.ok() && reading && more) take(header, sequence);
  return st;
}

void append_wrapped(std::string& out, std::string_view sequence, size_t width) {
  if (width == 0) width = 60;
  for (size_t at = 0; at < sequence.size(); at += width) {
    // 130 characters at width 60 give lines of 60, 60 and 10, as substr clips at the end.
    out.append(sequence.substr(at, width)).push_back('\n');
  }
}

}  // namespace panrbh
