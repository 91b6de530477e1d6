/*
 * Turns the text of --chip and --chips into a set of equal chips, and cuts a set's bytes into the
 * piece and file name of each chip. For text, chipSetFor is the entry: parseChipSize settles the
 * size, the count follows from it unless parseChipCount supplies one, and the total is checked
 * last. Bad text comes back as a refusal message in the result, while ChipLayout only asserts its
 * preconditions, so text has to pass through chipSetFor before a layout is built from it.
 */
#include "conversion/chip.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>

namespace tonerom {

ChipLayout::ChipLayout(ChipSet set) : set_(set) {
  assert(std::has_single_bit(set.chipBytes) && set.chipBytes >= kSmallestChip &&
         set.chipBytes <= kLargestChip && set.chips >= 1 &&
         set.chips <= static_cast<std::uint32_t>(kMostChips) && set.bytes() <= kLargestSet);
}

std::string ChipLayout::name(int chip) const {
  assert(chip >= 0 && chip < chips());
  return chipName(chip, set_.chipBytes == kSmallestChip);
}

std::string ChipLayout::fileName(int chip, std::string_view extension) const {
  return name(chip) + "." + std::string(extension);
}

std::span<const std::uint8_t> ChipLayout::chip(std::span<const std::uint8_t> setBytes,
                                               int chip) const {
  assert(setBytes.size() == set_.bytes());
  // A view into the caller's bytes, not a copy: in a set of 8 KiB chips, chip 1 is bytes 8192 to
  // 16383.
  return setBytes.subspan(static_cast<std::size_t>(chip) * set_.chipBytes, set_.chipBytes);
}

namespace {

struct Part {
  std::string_view name;
  std::uint32_t kib;
  bool cOptional;  // "2764" as well as "27C64"
};

// The entries that may drop the C have distinct sizes, so readingsOf offers at most one part for a
// size. The names are also summed up in kNotAChip, which has to follow a change here.
constexpr std::array<Part, 22> kParts = {{
    {kEpromsBySize[0], 8, true},   {kEpromsBySize[1], 16, true},   {kEpromsBySize[2], 32, true},
    {kEpromsBySize[3], 64, true},  {kEpromsBySize[4], 128, true},  {kEpromsBySize[5], 256, true},
    {kEpromsBySize[6], 512, true}, {kEpromsBySize[7], 1024, true}, {"27C801", 1024, false},
    {"27C1001", 128, false},       {"27C2001", 256, false},        {"27C4001", 512, false},
    {"28C64", 8, false},           {"28C256", 32, false},          {"28C010", 128, false},
    {"28C040", 512, false},        {"29C010", 128, false},         {"29F010", 128, false},
    {"29F040", 512, false},        {"39SF010", 128, false},        {"39SF020", 256, false},
    {"39SF040", 512, false},
}};

// Starts with the quote that closes the operator's text in parseChipSize's message.
constexpr std::string_view kNotAChip =
    "': a chip is 8KiB, 16KiB, 32KiB, 64KiB, 128KiB, 256KiB, 512KiB or 1MiB, or a part: 27C64 to "
    "27C080, 27C801, 27C1001 to 27C4001, 28C64 to 28C040, 29C010, 29F010, 29F040, 39SF010 to "
    "39SF040";

// ASCII only: under a locale such as Turkish, std::toupper would not make "kib" read "KIB".
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool isLetter(char c) {
  return c >= 'A' && c <= 'Z';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isChipKib(std::uint64_t kib) {
  // The product cannot wrap into range for a huge number: a power of two times 1024 is either
  // exact or wraps to 0, which is too small.
  return kib * 1024 >= kSmallestChip && kib * 1024 <= kLargestChip && std::has_single_bit(kib);
}

// As many chips as the 131072 bytes of a plain run take, or one chip larger than those.
std::uint32_t defaultChips(std::uint32_t chipBytes) {
  // 8 KiB chips give 131072 / 8192 = 16; for 256 KiB the division gives 0 and the maximum makes it
  // 1.
  return std::max<std::uint32_t>(1, kRunBytes / chipBytes);
}

// "sixteen 8 KiB images" ... "one 1 MiB image".
std::string imagesOf(std::uint32_t kib) {
  const std::uint32_t count = defaultChips(kib * 1024);
  return countWord(count) + " " + setSizeText(std::uint64_t{kib} * 1024) + " image" +
         (count == 1 ? "" : "s");
}

// A whole number of decimal digits at the start of `text`, and what follows it.
bool leadingNumber(std::string_view text, std::uint64_t& number, std::string_view& rest) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end == text.data()) return false;
  rest = text.substr(static_cast<std::size_t>(end - text.data()));
  return true;
}

// "256K": 256 KiB of bytes, or a part of 256 kilobits; "1M": 1 MiB, or a part of 1 megabit;
// whichever of the two is a chip. Empty when neither is.
std::string readingsOf(std::uint64_t kib) {
  std::string readings;
  if (isChipKib(kib)) {
    readings = (kib >= 1024 ? std::to_string(kib / 1024) + "MiB" : std::to_string(kib) + "KiB") +
               " (" + imagesOf(static_cast<std::uint32_t>(kib)) + ")";
  }
  for (const Part& part : kParts) {
    // Parts are counted in kilobits, eight to the KiB: 256 finds the 32 KiB part, next to the 256
    // KiB chip found above.
    if (!part.cOptional || std::uint64_t{part.kib} * 8 != kib) continue;
    if (!readings.empty()) readings += " or ";
    readings += std::string(part.name) + " (" + setSizeText(std::uint64_t{part.kib} * 1024) + ")";
  }
  return readings;
}

// The part's name in the table from its number as printed, upper-cased: up to three letters of
// the maker before it, one revision letter after it, and from the first '-' on the speed and
// package.
const Part* partOf(std::string_view given) {
  // "AM29F010B-90" is cut to "AM29F010B", loses "AM" and then "B", and matches "29F010". The
  // result points into kParts, so it outlives `given`.
  const std::string_view text = given.substr(0, given.find('-'));
  std::size_t start = 0;
  while (start < text.size() && isLetter(text[start])) ++start;
  if (start > 3) return nullptr;
  std::string_view number = text.substr(start);
  if (!number.empty() && isLetter(number.back())) number.remove_suffix(1);
  // The part number proper ends in a digit.
  if (number.empty() || !isDigit(number.back())) return nullptr;
  for (const Part& part : kParts) {
    if (number == part.name) return &part;
    // Compares around the missing third character: "2764" is one shorter than "27C64", and "27"
    // and "64" match on either side of the C.
    if (part.cOptional && number.size() + 1 == part.name.size() &&
        number.substr(0, 2) == part.name.substr(0, 2) && number.substr(2) == part.name.substr(3)) {
      return &part;
    }
  }
  return nullptr;
}

}  // namespace

ChipChoice parseChipSize(std::string_view text) {
  const std::string given = upper(text);
  std::uint64_t number = 0;
  std::string_view rest;
  // Part numbers come first because they too may start with digits; "27C64" would otherwise read
  // as the number 27 followed by "C64".
  if (const Part* part = partOf(given)) return {part->kib * 1024, {}, part->name};
  if (!given.starts_with('0') && leadingNumber(given, number, rest)) {
    if (rest == "KIB" && isChipKib(number))
      return {static_cast<std::uint32_t>(number) * 1024, {}, {}};
    if (rest == "MIB" && number == 1) return {kLargestChip, {}, {}};
    // A bare K or M is never accepted, only answered with a question naming its possible readings,
    // because it may mean bytes or bits.
    const std::uint64_t kib = rest == "K" ? number : rest == "M" ? number * 1024 : 0;
    // Without the bound, number * 1024 could wrap for M: 2^54 + 1 would come out as 1024 and pass
    // for "1M".
    if (kib != 0 && number < (std::uint64_t{1} << 32)) {
      if (const std::string readings = readingsOf(kib); !readings.empty()) {
        return {std::nullopt, "--chip " + std::string(text) + ": " + readings + "?", {}};
      }
    }
  }
  return {std::nullopt, "--chip '" + std::string(text) + std::string(kNotAChip), {}};
}

ChipCount parseChipCount(std::string_view text) {
  std::uint32_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // The number has to reach the end of the text, so "4x" is refused. Zero is refused too, which
  // leaves a count of 0 free to mark a refusal.
  if (error == std::errc{} && end == text.data() + text.size() && count >= 1 &&
      count <= static_cast<std::uint32_t>(kMostChips)) {
    return {count, {}};
  }
  return {0, "--chips '" + std::string(text) + "': the number of chips is a whole number, 1 to " +
                 std::to_string(kMostChips)};
}

ChipSetChoice chipSetFor(std::optional<std::string_view> chip,
                         std::optional<std::string_view> chips) {
  ChipSetChoice choice;
  if (chip) {
    const ChipChoice size = parseChipSize(*chip);
    if (!size.chipBytes) return {{}, size.refusal, {}};
    choice.set.chipBytes = *size.chipBytes;
    choice.part = size.part;
  }
  choice.set.chips = defaultChips(choice.set.chipBytes);
  if (chips) {
    const ChipCount count = parseChipCount(*chips);
    if (count.chips == 0) return {{}, count.refusal, {}};
    choice.set.chips = count.chips;
  }
  // Widened before multiplying, so that a large set cannot wrap in 32 bits and slip under the
  // limit.
  const std::uint64_t bytes = std::uint64_t{choice.set.chipBytes} * choice.set.chips;
  if (bytes > kLargestSet) {
    // Reading *chips relies on a default count never getting here: such a set is kRunBytes in
    // total or a single larger chip, and both have to stay within kLargestSet. The "8KiB" stands
    // for an omitted --chip and has to match the default in ChipSet.
    return {{},
            "--chips " + std::string(*chips) + " --chip " + std::string(chip.value_or("8KiB")) +
                ": " + setSizeText(bytes) + "; a set holds at most " + setSizeText(kLargestSet),
            {}};
  }
  return choice;
}

}  // namespace tonerom
