#include "conversion/chip.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cctype>
#include <charconv>

#include "runtime/directory_names.h"

namespace tonerom {

ChipLayout::ChipLayout(std::uint32_t chipBytes) : chipBytes_(chipBytes) {
  assert(std::has_single_bit(chipBytes) && chipBytes >= kSmallestChip && chipBytes <= kLargestChip);
}

int ChipLayout::chips() const {
  return static_cast<int>(std::max<std::uint32_t>(1, kRunBytes / chipBytes_));
}

std::uint32_t ChipLayout::dataBytes() const {
  return std::min(chipBytes_, kRunBytes);
}

std::string ChipLayout::name(int chip) const {
  assert(chip >= 0 && chip < chips());
  return chipName(chip, chipBytes_ == kSmallestChip);
}

std::string ChipLayout::fileName(int chip, std::string_view extension) const {
  return name(chip) + "." + std::string(extension);
}

void ChipLayout::compose(std::span<const std::uint8_t> runBytes, int chip,
                         std::vector<std::uint8_t>& image) const {
  assert(runBytes.size() == kRunBytes);
  const std::span<const std::uint8_t> part =
      runBytes.subspan(static_cast<std::size_t>(chip) * dataBytes(), dataBytes());
  image.assign(part.begin(), part.end());
  image.resize(chipBytes_, kErasedByte);
}

namespace {

struct Part {
  std::string_view number;  // after "27" or "27C"
  std::uint32_t kib;
  std::string_view name;  // as printed on it
};

constexpr std::array<Part, 7> kParts = {{
    {"64", 8, "27C64"},
    {"128", 16, "27C128"},
    {"256", 32, "27C256"},
    {"512", 64, "27C512"},
    {"010", 128, "27C010"},
    {"020", 256, "27C020"},
    {"040", 512, "27C040"},
}};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isChipKib(std::uint64_t kib) {
  return kib * 1024 >= kSmallestChip && kib * 1024 <= kLargestChip && std::has_single_bit(kib);
}

// "sixteen 8 KiB images" ... "one 512 KiB image".
std::string imagesOf(std::uint32_t kib) {
  constexpr std::array<std::string_view, 5> kCounts = {"one", "two", "four", "eight", "sixteen"};
  const ChipLayout layout(kib * 1024);
  const auto count = static_cast<unsigned>(layout.chips());
  const std::string size = std::to_string(kib) + " KiB image";
  return std::string(kCounts[static_cast<std::size_t>(std::countr_zero(count))]) + " " + size +
         (count == 1 ? "" : "s");
}

// A whole number of decimal digits at the start of `text`, and what follows it.
bool leadingNumber(std::string_view text, std::uint64_t& number, std::string_view& rest) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end == text.data()) return false;
  rest = text.substr(static_cast<std::size_t>(end - text.data()));
  return true;
}

// "256K": 256 KiB of bytes, or a part of 256 kilobits; whichever of the two is a chip. Empty
// when neither is.
std::string readingsOf(std::uint64_t number) {
  std::string readings;
  if (isChipKib(number)) {
    readings =
        std::to_string(number) + "KiB (" + imagesOf(static_cast<std::uint32_t>(number)) + ")";
  }
  for (const Part& part : kParts) {
    if (static_cast<std::uint64_t>(part.kib) * 8 != number) continue;
    if (!readings.empty()) readings += " or ";
    readings += "27C" + std::string(part.number) + " (" + std::to_string(part.kib) + " KiB)";
  }
  return readings;
}

}  // namespace

ChipChoice parseChipSize(std::string_view text) {
  const std::string given = lower(text);
  std::uint64_t number = 0;
  std::string_view rest;
  if (given.starts_with("27")) {
    std::string_view digits = std::string_view(given).substr(2);
    if (digits.starts_with('c')) digits.remove_prefix(1);
    for (const Part& part : kParts) {
      if (digits == part.number) return {part.kib * 1024, {}, part.name};
    }
  } else if (!given.starts_with('0') && leadingNumber(given, number, rest)) {
    if (rest == "kib" && isChipKib(number))
      return {static_cast<std::uint32_t>(number) * 1024, {}, {}};
    if (rest == "k") {
      if (const std::string readings = readingsOf(number); !readings.empty()) {
        return {std::nullopt, "--chip " + std::string(text) + ": " + readings + "?", {}};
      }
    }
  }
  return {std::nullopt,
          "--chip '" + std::string(text) +
              "': a chip is 8KiB, 16KiB, ... 512KiB, or a part, 27C64 to 27C040",
          {}};
}

}  // namespace tonerom
