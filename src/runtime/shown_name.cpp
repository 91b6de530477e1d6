#include "runtime/shown_name.h"

#include <array>

namespace tonerom {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` (overlong forms,
// surrogates and values past U+10FFFF are not), or 0.
std::size_t sequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range the second byte must lie in
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// How many bytes at the start of `text` stand as they are, 0 when its first byte is escaped.
std::size_t printableLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x20 || lead == 0x7F) return 0;
  const std::size_t length = sequenceLength(text);
  // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
  if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) return 0;
  return length;
}

// "\n" and the other escapes a shell's $'...' knows by letter; the rest as three octal digits.
void putEscape(const ShownNameSink& sink, unsigned char byte) {
  constexpr std::string_view kLetters = "abtnvfr";  // bytes 7 to 13
  if (byte >= 7 && byte <= 13) {
    const std::array<char, 2> escape = {'\\', kLetters[byte - 7]};
    sink.put({escape.data(), escape.size()});
    return;
  }
  const std::array<char, 4> octal = {'\\', static_cast<char>('0' + (byte >> 6)),
                                     static_cast<char>('0' + ((byte >> 3) & 7)),
                                     static_cast<char>('0' + (byte & 7))};
  sink.put({octal.data(), octal.size()});
}

}  // namespace

bool nameNeedsQuoting(std::string_view name) {
  while (!name.empty()) {
    const std::size_t length = printableLength(name);
    if (length == 0) return true;
    name.remove_prefix(length);
  }
  return false;
}

void showNameTo(const ShownNameSink& sink, std::string_view name) {
  if (!nameNeedsQuoting(name)) {
    sink.put(name);
    return;
  }
  // Plain stretches go between single quotes, a single quote as \', and the escaped bytes in
  // $'...'. Where a quote comes after other text and before the first escaped byte, ls begins
  // with an empty '' as well; so does this, that a name reads the same in both.
  const std::size_t firstQuote = name.find('\'');
  if (firstQuote != 0 && firstQuote != std::string_view::npos) {
    std::string_view rest = name.substr(0, firstQuote);
    bool escapedBefore = false;
    while (!rest.empty() && !escapedBefore) {
      const std::size_t length = printableLength(rest);
      escapedBefore = length == 0;
      rest.remove_prefix(length);
    }
    if (!escapedBefore) sink.put("''");
  }
  sink.put("'");
  bool inEscapes = false;  // within $'...'
  while (!name.empty()) {
    const std::size_t length = printableLength(name);
    if (length == 0) {
      if (!inEscapes) sink.put("'$'");
      inEscapes = true;
      putEscape(sink, static_cast<unsigned char>(name[0]));
      name.remove_prefix(1);
      continue;
    }
    if (name[0] == '\'') {
      sink.put("'\\''");
      inEscapes = false;
    } else {
      if (inEscapes) sink.put("''");
      inEscapes = false;
      sink.put(name.substr(0, length));
    }
    name.remove_prefix(length);
  }
  sink.put("'");
}

std::size_t showNameInto(std::span<char> out, std::string_view name) {
  // Appends to the fixed span, dropping what does not fit.
  std::size_t length = 0;
  auto put = [&](std::string_view text) {
    for (const char c : text) {
      if (length < out.size()) out[length++] = c;
    }
  };
  showNameTo(ShownNameSink(put), name);
  return length;
}

std::string shownName(std::string_view name) {
  if (!nameNeedsQuoting(name)) return std::string(name);
  // Every byte takes at most four escaped, with the quotes around each.
  std::string shown(name.size() * 8 + 8, '\0');
  shown.resize(showNameInto(shown, name));
  return shown;
}

}  // namespace tonerom
