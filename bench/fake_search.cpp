// Stands in for makeblastdb and blastp in bench/scale.sh, for sizes whose real search this
// machine cannot afford; called by the name it was linked under.
//
//   makeblastdb -in FILE -dbtype prot -out PREFIX
//       writes PREFIX.pin: "ID<TAB>length" for each protein of FILE, in file order.
//   blastp -db PREFIX -query FILE -out OUT -outfmt 6 -evalue 1e-3
//       writes OUT, a 12-column hit table of FILE's proteins against PREFIX's, made from the names
//       that bench/close_strains gives: protein k of every strain ("<strain>_<k>") belongs to
//       family k when k <= PANRBH_FAKE_CORE (default 280), else to its strain alone. Each query of
//       a family hits the subject's protein of that family first (identity 97 to 100, the whole
//       length), then proteins of other families, weaker: PANRBH_FAKE_HITS hits per query
//       on average (default 1.6, as MMseqs2 on these proteomes), the same number for every
//       strain's protein of a family.
//       The query's lengths come from the database of the query's strain beside PREFIX when
//       there is one (db/<strain>.pin), else from FILE itself.
//
// The hit tables are not those of the real blastp, but they have its shape: one line per hit,
// best first, so the stages after the search read, keep and pair as many lines as they would.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_reader.h"

namespace {

struct Protein {
  std::string id;
  int length = 0;
};

int env_number(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  int value = 0;
  const std::string_view s(text);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() ? value : fallback;
}

bool read_whole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  out = buf.str();
  return true;
}

std::vector<Protein> from_fasta(const std::string& text) {
  std::vector<Protein> proteins;
  panrbh::for_each_line(text, [&](std::string_view line) {
    if (!line.empty() && line[0] == '>') {
      proteins.push_back({std::string(line.substr(1, line.find_first_of(" \t") - 1)), 0});
    } else if (!proteins.empty()) {
      proteins.back().length += static_cast<int>(line.size());
    }
  });
  return proteins;
}

std::vector<Protein> from_index(const std::string& text) {
  std::vector<Protein> proteins;
  panrbh::for_each_line(text, [&](std::string_view line) {
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return;
    Protein p{std::string(line.substr(0, tab)), 0};
    std::from_chars(line.data() + tab + 1, line.data() + line.size(), p.length);
    proteins.push_back(std::move(p));
  });
  return proteins;
}

// The family number of "<strain>_<k>", or 0 for a protein of its strain alone.
int family(const std::string& id, int core) {
  const size_t us = id.rfind('_');
  int k = 0;
  if (us == std::string::npos) return 0;
  std::from_chars(id.data() + us + 1, id.data() + id.size(), k);
  return k >= 1 && k <= core ? k : 0;
}

uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}

std::string arg_after(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == flag) return argv[i + 1];
  }
  return std::string();
}

int makeblastdb(int argc, char** argv) {
  const std::string in = arg_after(argc, argv, "-in");
  const std::string out = arg_after(argc, argv, "-out");
  std::string text;
  if (in.empty() || out.empty() || !read_whole(in, text)) return 3;
  std::string index;
  for (const Protein& p : from_fasta(text)) index += p.id + '\t' + std::to_string(p.length) + '\n';
  std::ofstream o(out + ".pin", std::ios::binary);
  o << index;
  return o.good() ? 0 : 1;
}

int blastp(int argc, char** argv) {
  const std::string db = arg_after(argc, argv, "-db");
  const std::string query = arg_after(argc, argv, "-query");
  const std::string out = arg_after(argc, argv, "-out");
  std::string text;
  if (db.empty() || query.empty() || out.empty() || !read_whole(db + ".pin", text)) return 2;
  const std::vector<Protein> subjects = from_index(text);
  // The query strain's database beside the subject's, by the query file's name.
  std::string strain = query.substr(query.find_last_of('/') + 1);
  if (strain.size() > 6 && strain.ends_with(".fasta")) strain.resize(strain.size() - 6);
  const size_t slash = db.find_last_of('/');
  const std::string beside = (slash == std::string::npos ? "" : db.substr(0, slash + 1)) + strain;
  std::vector<Protein> queries;
  if (read_whole(beside + ".pin", text)) {
    queries = from_index(text);
  } else if (read_whole(query, text)) {
    queries = from_fasta(text);
  } else {
    return 3;
  }
  const int core = env_number("PANRBH_FAKE_CORE", 280);
  // Hits per query: the whole part for every family, one more for a share of them by the rest
  // (1.6 is what MMseqs2 gives on bench/close_strains' proteomes).
  const char* hits_text = std::getenv("PANRBH_FAKE_HITS");
  const double hits_mean = hits_text != nullptr ? std::strtod(hits_text, nullptr) : 1.6;
  std::vector<const Protein*> by_family(static_cast<size_t>(core) + 1, nullptr);
  for (const Protein& s : subjects) {
    const int f = family(s.id, core);
    if (f > 0) by_family[static_cast<size_t>(f)] = &s;
  }
  const uint64_t pair_seed = mix(std::hash<std::string>{}(query + db));
  std::string table;
  char line[512];
  for (const Protein& q : queries) {
    const int f = family(q.id, core);
    if (f == 0 || by_family[static_cast<size_t>(f)] == nullptr) continue;
    const int hits =
        static_cast<int>(hits_mean) + (static_cast<double>(mix(static_cast<uint64_t>(f)) % 1000) <
                                               (hits_mean - static_cast<int>(hits_mean)) * 1000
                                           ? 1
                                           : 0);
    for (int h = 0; h < hits; ++h) {
      const int other = h == 0 ? f : 1 + (f - 1 + h * 7919) % core;
      const Protein* s = by_family[static_cast<size_t>(other)];
      if (s == nullptr || (h > 0 && other == f)) continue;
      const uint64_t r =
          mix(pair_seed ^ (static_cast<uint64_t>(f) << 20) ^ static_cast<uint64_t>(h));
      const int len =
          h == 0 ? q.length : std::max(20, q.length * (60 + static_cast<int>(r % 30)) / 100);
      const double identity = h == 0 ? 100.0 - static_cast<double>(r % 4) * 0.75
                                     : 30.0 + static_cast<double>(r % 200) / 10.0;
      const int mismatches = static_cast<int>(len * (100.0 - identity) / 100.0);
      const double bits = len * identity / 50.0;
      std::snprintf(line, sizeof line, "%s\t%s\t%.3f\t%d\t%d\t0\t1\t%d\t1\t%d\t%.2e\t%.0f\n",
                    q.id.c_str(), s->id.c_str(), identity, len, mismatches, len, len,
                    h == 0 ? 1e-150 : 1e-10 / (1 + static_cast<double>(h)), bits);
      table += line;
    }
  }
  std::ofstream o(out, std::ios::binary);
  o << table;
  return o.good() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view name(argv[0]);
  name = name.substr(name.find_last_of('/') + 1);
  if (name == "makeblastdb") return makeblastdb(argc, argv);
  if (name == "blastp") return blastp(argc, argv);
  std::fprintf(stderr, "fake_search: link me as makeblastdb or blastp\n");
  return 2;
}
