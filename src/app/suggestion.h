// The known names a mistyped one was most likely meant to be, as a did-you-mean line names them.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace tonerom {

// Edits that turn `from` into `to`: a character inserted, deleted, replaced, or two neighbours
// swapped.
std::size_t editDistance(std::string_view from, std::string_view to);

// The names of `known` within two edits of `typed`, in their order; when more than two are,
// the nearest of them, or none when those are still more than two, as a guess among many
// would mislead more than it helps.
std::vector<std::string_view> likelyMeant(std::string_view typed,
                                          std::span<const std::string_view> known);

}  // namespace tonerom
