#include "runtime/call_sites.h"

#include <string_view>

namespace tonerom {
namespace {

constexpr std::uint32_t fnv1a(std::string_view bytes, std::uint32_t hash = 2166136261u) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

constexpr std::uint16_t fold(std::uint32_t hash) {
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

// The file's own name, so that the value does not depend on where the tree was built.
std::string_view baseName(std::string_view path) {
  auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

constexpr std::uint16_t kSegment = fold(fnv1a("TONEROM"));

}  // namespace

CallSite CallSite::at(std::string_view file, std::uint32_t line) {
  std::string key(baseName(file));
  key += ':';
  key += std::to_string(line);
  return {kSegment, fold(fnv1a(key))};
}

std::string CallSite::text() const {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint16_t value : {segment, offset}) {
    if (!out.empty()) out += ':';
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
  }
  return out;
}

}  // namespace tonerom
