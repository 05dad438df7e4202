/*
 * Writes the FASTA files first, recording every protein's id and length, and then draws the hit
 * tables from those records. The tables are made up from random numbers, not computed from the
 * sequences. A single Rng runs through both passes, so the order of the draws is part of the
 * output: one more draw anywhere shifts everything behind it.
 */
#include "synth/pairing_data.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/layout.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace panrbh::synth {

namespace {

// splitmix64: small, fast and the same everywhere.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    // The state only steps by a constant, wrapping modulo 2^64; the mixing below works on a copy
    // and never feeds back into it.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  int64_t range(int64_t lo, int64_t hi) {
    // hi must not be below lo, or the divisor could become 0. For range(-15, 15) the remainder by
    // 31 is 0 to 30, which lo shifts to -15 to 15.
    return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
  }
  // The top 53 bits fill a double's precision exactly. The result is at least 0 and below 1, so a
  // share of 1.0 passes every time and a share of 0 never does.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

 private:
  uint64_t state_;
};

// Collects output in memory and hands it to the file in pieces of about 1 MiB. Destruction does
// not write what is left in buf_, so callers must end with flush().
class Writer {
 public:
  explicit Writer(const std::string& path) : path_(path) {
    if (platform::Status st = file_.create(path); !st.ok()) throw std::runtime_error(st.text());
  }
  std::string& buf() { return buf_; }
  void maybe_flush() {
    if (buf_.size() >= (1u << 20)) flush();
  }
  void flush() {
    if (buf_.empty()) return;
    if (platform::Status st = file_.write(buf_); !st.ok()) throw std::runtime_error(st.text());
    written_ += buf_.size();
    buf_.clear();
  }
  // Includes bytes still in the buffer, so the figure is the same before and after a flush.
  uint64_t written() const { return written_ + buf_.size(); }

 private:
  std::string path_;
  platform::OutputFile file_;
  std::string buf_;
  uint64_t written_ = 0;
};

void put_int(std::string& out, int64_t v) {
  // An int64_t takes at most 20 characters with its sign, so to_chars cannot run out of room and
  // its error code needs no check.
  char tmp[24];
  auto res = std::to_chars(tmp, tmp + sizeof tmp, v);
  out.append(tmp, res.ptr);
}

// A fixed-point number with three decimals, as the search tool prints percent identity.
void put_milli(std::string& out, int64_t milli) {
  // Expects a value that is not negative: 45007 gives 45, then the digits 0, 0 and 7, so "45.007".
  put_int(out, milli / 1000);
  out.push_back('.');
  int64_t frac = milli % 1000;
  out.push_back(static_cast<char>('0' + frac / 100));
  out.push_back(static_cast<char>('0' + frac / 10 % 10));
  out.push_back(static_cast<char>('0' + frac % 10));
}

std::string protein_name(int strain, int protein) {
  std::string id = "WP_" + synth_strain_name(strain) + "_";
  std::string num = std::to_string(protein);
  // Pads to seven digits, so protein 42 of strain 3 becomes WP_S03_0000042.1. The min keeps the
  // unsigned subtraction from wrapping when the number is longer.
  id.append(7 - std::min<size_t>(7, num.size()), '0');
  id += num;
  id += ".1";
  return id;
}

// Appends one line of twelve tab-separated fields. Mismatches and bit score follow from identity
// and length: 90000 and 200 give 20 mismatches and a score of 360. Gaps, start positions and
// e-value are independent draws.
void put_hit(std::string& out, const std::string& q, const std::string& s, Rng& rng,
             int64_t identity_milli, int64_t length) {
  out += q;
  out.push_back('\t');
  out += s;
  out.push_back('\t');
  put_milli(out, identity_milli);
  out.push_back('\t');
  put_int(out, length);
  out.push_back('\t');
  put_int(out, length * (100000 - identity_milli) / 100000);  // mismatches
  out.push_back('\t');
  put_int(out, rng.range(0, 4));  // gap openings
  int64_t qstart = rng.range(1, 12);
  int64_t sstart = rng.range(1, 12);
  // End positions are inclusive, hence the -1: start 5 and length 100 end at 104.
  for (int64_t v : {qstart, qstart + length - 1, sstart, sstart + length - 1}) {
    out.push_back('\t');
    put_int(out, v);
  }
  out.push_back('\t');
  put_int(out, rng.range(1, 9));
  out += ".";
  put_int(out, rng.range(10, 99));
  out += "e-";
  put_int(out, rng.range(4, 180));
  out.push_back('\t');
  put_int(out, length * identity_milli / 50000);  // bit score
  out.push_back('\n');
}

}  // namespace

std::string synth_strain_name(int index) {
  std::string name = "S";
  if (index < 10) name += '0';
  name += std::to_string(index);
  return name;
}

PairingDataStats write_pairing_data(const PairingDataShape& shape, const std::string& input_dir,
                                    const std::string& blastout_dir) {
  PairingDataStats stats;
  const int n = shape.strains;
  const int p = shape.proteins;
  Rng rng(shape.seed);

  // Every protein family has a base length; each strain's member varies a little around it.
  std::vector<int64_t> base(static_cast<size_t>(p));
  for (int64_t& b : base) b = rng.range(80, 700);
  std::vector<std::vector<int64_t>> length(static_cast<size_t>(n));
  std::vector<std::vector<std::string>> ids(static_cast<size_t>(n));
  static constexpr std::string_view kResidues = "ACDEFGHIKLMNPQRSTVWY";
  for (int s = 0; s < n; ++s) {
    Writer fasta(platform::join(input_dir, synth_strain_name(s) + ".fasta"));
    for (int k = 0; k < p; ++k) {
      // The base is 80 to 700, so a length lies between 65 and 715 and is never zero.
      int64_t len = base[static_cast<size_t>(k)] + rng.range(-15, 15);
      length[static_cast<size_t>(s)].push_back(len);
      ids[static_cast<size_t>(s)].push_back(protein_name(s, k));
      std::string& out = fasta.buf();
      out += '>';
      out += ids[static_cast<size_t>(s)].back();
      out += " hypothetical protein [Synthetica strain ";
      out += synth_strain_name(s);
      out += "]\n";
      for (int64_t done = 0; done < len; done += 60) {
        int64_t line = std::min<int64_t>(60, len - done);
        for (int64_t i = 0; i < line; ++i) out.push_back(kResidues[rng.next() % kResidues.size()]);
        out.push_back('\n');
      }
      fasta.maybe_flush();
    }
    fasta.flush();
    stats.fasta_bytes += fasta.written();
  }

  // Both directions of a pair get a table of their own with separate draws, so a's best hit in b
  // need not be answered by b's best hit in a. 50 strains make 50 * 49 = 2450 tables.
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      if (a == b) continue;
      std::string name = hit_table_name(synth_strain_name(a), synth_strain_name(b));
      Writer table(platform::join(blastout_dir, name));
      const auto& qids = ids[static_cast<size_t>(a)];
      const auto& sids = ids[static_cast<size_t>(b)];
      for (int k = 0; k < p; ++k) {
        // A query skipped here leaves no line in the table at all.
        if (rng.unit() >= shape.with_hits) continue;
        int64_t qlen = length[static_cast<size_t>(a)][static_cast<size_t>(k)];
        // The best hit: the family member of b for most proteins, some other protein else.
        int best = rng.unit() < shape.ortholog_share ? k : static_cast<int>(rng.range(0, p - 1));
        int64_t identity = rng.range(45000, 100000);
        // The alignment may be longer than the query: 104 % of 300 residues is 312.
        int64_t aligned = qlen * rng.range(68, 104) / 100;
        put_hit(table.buf(), qids[static_cast<size_t>(k)], sids[static_cast<size_t>(best)], rng,
                identity, aligned);
        ++stats.table_lines;
        // Counting successes until the first failure gives a mean of p / (1 - p). With extra_hits
        // 2.0, p is 2/3 and the mean is 2; the cap of 50 bounds a long run.
        int extra = 0;
        while (rng.unit() < shape.extra_hits / (shape.extra_hits + 1.0) && extra < 50) ++extra;
        for (int e = 0; e < extra; ++e) {
          // Drawn from all proteins of b, so a query can list the same subject more than once.
          int other = static_cast<int>(rng.range(0, p - 1));
          identity = rng.range(20000, 60000);
          aligned = qlen * rng.range(10, 90) / 100 + 1;
          put_hit(table.buf(), qids[static_cast<size_t>(k)], sids[static_cast<size_t>(other)], rng,
                  identity, aligned);
          ++stats.table_lines;
        }
        table.maybe_flush();
      }
      table.flush();
      stats.table_bytes += table.written();
      ++stats.tables;
    }
  }
  return stats;
}

}  // namespace panrbh::synth
