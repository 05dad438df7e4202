// Writes synthetic proteomes of close strains (synth/close_strains.h) for the search benchmarks,
// and prints how many proteins and distinct sequences they hold.
//
//   close_strains <folder> [strains=25] [core=280] [mutated=5] [own=10] [seed=1]
#include "synth/close_strains.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace {

// Succeeds only when the whole text is one number that fits an int: from_chars skips no blanks and
// takes no plus sign, and the test on end turns down "12x". A negative number parses but then
// fails out >= 0, with out already overwritten, so after false the value must not be used.
bool number(const char* text, int& out) {
  const std::string_view s(text);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 7) {
    std::fprintf(stderr, "usage: %s <folder> [strains] [core] [mutated] [own] [seed]\n", argv[0]);
    return 2;
  }
  panrbh::synth::CloseStrainsShape shape;
  int seed = 1;
  // Same order as the arguments: argv[2] fills strains and argv[6] fills seed. The limit of 7 on
  // argc keeps i - 2 within these five entries.
  int* fields[] = {&shape.strains, &shape.core, &shape.mutated, &shape.own, &seed};
  for (int i = 2; i < argc; ++i) {
    if (!number(argv[i], *fields[i - 2])) {
      std::fprintf(stderr, "%s: not a count: %s\n", argv[0], argv[i]);
      return 2;
    }
  }
  shape.seed = static_cast<uint64_t>(seed);
  std::error_code ec;
  std::filesystem::create_directories(argv[1], ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot make %s: %s\n", argv[0], argv[1], ec.message().c_str());
    return 1;
  }
  const panrbh::synth::CloseStrainsFiles files = panrbh::synth::write_close_strains(argv[1], shape);
  std::printf("strains %d proteins %llu distinct %llu\n", shape.strains,
              static_cast<unsigned long long>(files.proteins),
              static_cast<unsigned long long>(files.distinct));
  return 0;
}
