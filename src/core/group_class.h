// The classes of a gene group by the share of strains that hold it, as the summary statistics and
// the pictures name them.
#pragma once

#include <cstdint>

namespace panrbh {

// A group held by k of n strains is
//   core       when 100k >= 99n,
//   soft core  when  95n <= 100k < 99n,
//   shell      when  15n <= 100k < 95n,
//   cloud      when 100k < 15n,
// all in whole numbers, so 99 of 100 strains is core and 19 of 20 soft core exactly.
enum class GroupClass { Core, SoftCore, Shell, Cloud };

inline GroupClass group_class(int64_t held, int64_t strains) {
  const int64_t share = 100 * held;
  if (share >= 99 * strains) return GroupClass::Core;
  if (share >= 95 * strains) return GroupClass::SoftCore;
  if (share >= 15 * strains) return GroupClass::Shell;
  return GroupClass::Cloud;
}

}  // namespace panrbh
