/*
 * Forms gene groups by brute force over pairing files held in memory, as the expected result for
 * tests. Strain combinations are visited from the largest size down to pairs, and each writes its
 * complete groups as rows and removes their reference proteins from its own files, which changes
 * what later combinations find. Proteins that never entered a group become singleton rows at the
 * end, so the order of sizes and combinations is part of the result.
 */
#include "grouping/reference_model.h"

#include <cstdio>
#include <set>
#include <string_view>

namespace panrbh::testing {

namespace {

// A pairing file as the grouping sees it: read 1 is the header and stays the first line; the
// other lines are kept trimmed, without the empty ones.
struct PairingFile {
  std::string header;
  std::vector<std::string> lines;
};

// Cuts after each line feed and keeps it. There is at least one piece even for empty bytes, so the
// caller can take p[0] as the header unchecked.
std::vector<std::string> pieces(const std::string& bytes) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t lf = bytes.find('\n', start);
    if (lf == std::string::npos) {
      out.push_back(bytes.substr(start));
      return out;
    }
    out.push_back(bytes.substr(start, lf + 1 - start));
    start = lf + 1;
  }
}

// Only CR and LF go. A leading tab stays, so "\ta0" still has an empty first field paired with a0.
std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return std::string(s);
}

std::vector<std::string> split_tabs(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t tab = s.find('\t', start);
    out.push_back(s.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

std::string label(long long count, long long number) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lldCG%04lld", count, number);
  return buf;
}

struct Model {
  const ModelInput& in;
  std::map<std::pair<int, int>, PairingFile> files;
  // Every protein placed in a group row, whatever its strain; deletepro2 skips these ids in all
  // FASTA files.
  std::set<std::string> seqdeletemaps;
  std::string table;
  // Number of the last row written for the current size; it runs on across combinations.
  long long UID = 0;
  int rawLen = 0;
  int combineLen = 0;

  void write_row(long long count, const std::vector<std::string>& cells) {
    table += label(count, UID) + "\t";
    for (const std::string& cell : cells) table += cell + "\t";
    table += "\n";
  }

  // One combination: linkmaps from partner 1, lengthened by the later partners, pruned, rows in
  // key order, then every pairing file of the combination loses its grouped reference proteins.
  void assemble(const std::vector<int>& c) {
    const int k = static_cast<int>(c.size());
    std::vector<std::string> keys;  // linkmaps, in order of key creation
    std::map<std::string, std::vector<std::string>> linkmaps;
    for (int j = 1; j < k; ++j) {
      auto it = files.find({c[0], c[j]});
      if (it == files.end()) continue;  // a missing file pairs nothing
      std::set<std::string> seen;
      for (const std::string& line : it->second.lines) {
        std::vector<std::string> f = split_tabs(line);
        // The first line with a tab wins for each reference protein. A line without a tab is
        // passed over before seen is touched, so it does not use up its id.
        if (f.size() < 2 || !seen.insert(f[0]).second) continue;
        if (j == 1) {
          if (!linkmaps.count(f[0])) keys.push_back(f[0]);
          linkmaps[f[0]].push_back(f[1]);
        } else if (linkmaps.count(f[0])) {
          // Later partners only lengthen lists begun by partner 1. With at most one entry per
          // file, a full list has partner j at index j - 1, while one that missed a partner stays
          // too short.
          linkmaps[f[0]].push_back(f[1]);
        }
      }
    }
    std::set<std::string> grouped;
    for (const std::string& y : keys) {
      const std::vector<std::string>& list = linkmaps[y];
      if (static_cast<int>(list.size()) < k - 1) continue;
      grouped.insert(y);
      ++UID;
      std::vector<std::string> cells(in.strains.size(), "-");
      cells[c[0]] = y;
      seqdeletemaps.insert(y);
      for (int j = 1; j < k; ++j) {
        cells[c[j]] = list[j - 1];
        seqdeletemaps.insert(list[j - 1]);
      }
      write_row(combineLen, cells);
    }
    for (int j = 1; j < k; ++j) {
      auto it = files.find({c[0], c[j]});
      if (it == files.end()) continue;
      std::vector<std::string> kept;
      for (const std::string& line : it->second.lines) {
        // Drops all lines of a grouped protein, repeats and lines without a tab included. Files
        // between two later partners are untouched, so their pairs can form smaller groups.
        if (!grouped.count(split_tabs(line)[0])) kept.push_back(line);
      }
      it->second.lines = kept;
    }
  }

  void doProcess(std::vector<int>& result, int rawIndex, int curIndex) {
    // Leaves enough strains for the places still open. With 3 strains, size 2 and first strain 0,
    // choice is 3 - 0 + 1 - 2 = 2, giving {0, 1} and {0, 2}.
    int choice = rawLen - rawIndex + curIndex - combineLen;
    for (int i = 0; i < choice; ++i) {
      result[curIndex] = rawIndex + i + 1;
      if (curIndex + 1 == combineLen) {
        assemble(result);
      } else {
        doProcess(result, rawIndex + i + 1, curIndex + 1);
      }
    }
  }

  void combine() {
    int arrLen = rawLen - combineLen;
    for (int i = 0; i <= arrLen; ++i) {
      std::vector<int> result(combineLen, 0);
      result[0] = i;
      doProcess(result, i, 1);
    }
  }

  void deletepro2(int index) {
    if (!in.fasta[index]) return;
    for (const std::string& piece : pieces(*in.fasta[index])) {
      std::string line = trim(piece);
      // A '>' anywhere makes a header line, and its first character is cut whatever it is: "seq>z"
      // gives the id "eq>z".
      if (line.empty() || line.find('>') == std::string::npos) continue;
      std::string id = line.substr(1);
      id = id.substr(0, id.find_first_of(" \t"));
      if (seqdeletemaps.count(id)) continue;
      ++UID;
      std::vector<std::string> cells(in.strains.size(), "-");
      cells[index] = id;
      write_row(1, cells);
    }
  }
};

}  // namespace

ModelOutput run_reference_model(const ModelInput& input) {
  Model m{input, {}, {}, {}, 0, 0, 0};
  for (const auto& [key, bytes] : input.pairing) {
    std::vector<std::string> p = pieces(bytes);
    PairingFile file{trim(p[0]), {}};
    for (size_t i = 1; i < p.size(); ++i) {
      std::string line = trim(p[i]);
      if (!line.empty()) file.lines.push_back(line);
    }
    m.files[key] = file;
  }
  m.table = "UID\t";
  for (const std::string& s : input.strains) m.table += s + "\t";
  m.table += "\n";

  m.rawLen = static_cast<int>(input.strains.size());
  for (int k = m.rawLen; k >= 1; --k) {
    // Numbering restarts for each size; at size 1 it runs on through all strains.
    m.UID = 0;
    if (k == 1) {
      for (int i = 0; i < m.rawLen; ++i) m.deletepro2(i);
    } else {
      m.combineLen = k;
      m.combine();
    }
  }

  ModelOutput out{m.table, {}};
  for (const auto& [key, file] : m.files) {
    // An empty header adds no line, so an empty file stays empty.
    std::string bytes = file.header.empty() ? "" : file.header + "\n";
    for (const std::string& line : file.lines) bytes += line + "\n";
    out.pairing[key] = bytes;
  }
  return out;
}

}  // namespace panrbh::testing
