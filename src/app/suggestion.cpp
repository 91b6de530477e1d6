#include "app/suggestion.h"

#include <algorithm>

namespace tonerom {

std::size_t editDistance(std::string_view from, std::string_view to) {
  // Three rows of the table: two back for a swap, the one before, and this one.
  std::vector<std::size_t> before2(to.size() + 1);
  std::vector<std::size_t> before(to.size() + 1);
  std::vector<std::size_t> row(to.size() + 1);
  for (std::size_t j = 0; j <= to.size(); ++j) before[j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t replace = before[j - 1] + (from[i - 1] == to[j - 1] ? 0 : 1);
      row[j] = std::min({before[j] + 1, row[j - 1] + 1, replace});
      if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
        row[j] = std::min(row[j], before2[j - 2] + 1);
      }
    }
    std::swap(before2, before);
    std::swap(before, row);
  }
  return before[to.size()];
}

std::vector<std::string_view> likelyMeant(std::string_view typed,
                                          std::span<const std::string_view> known) {
  constexpr std::size_t kMostEdits = 2;
  constexpr std::size_t kMostNamed = 2;
  std::vector<std::string_view> near;
  for (const std::string_view name : known) {
    if (editDistance(typed, name) <= kMostEdits) near.push_back(name);
  }
  if (near.size() <= kMostNamed) return near;
  // Among more, the nearest alone, if few: "hep" is one edit from help and hex, two from chip.
  std::size_t nearest = kMostEdits;
  for (const std::string_view name : near) nearest = std::min(nearest, editDistance(typed, name));
  std::erase_if(near, [&](std::string_view name) { return editDistance(typed, name) > nearest; });
  if (near.size() > kMostNamed) near.clear();
  return near;
}

}  // namespace tonerom
