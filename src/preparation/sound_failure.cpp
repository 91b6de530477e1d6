#include "preparation/sound_failure.h"

#include <array>
#include <cctype>
#include <utility>

namespace tonerom {
namespace {

constexpr std::string_view kNotSound = "not a sound file this tool reads";
constexpr std::string_view kNoFrame = "the sound data is damaged (no frame of it can be decoded)";

// The library's texts whose words are known, without their full stops.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kKnown = {{
    {"Format not recognised", kNotSound},
    {"File contains data in an unknown format", kNotSound},
    {"File contains data in an unimplemented format", kNotSound},
    {"Supported file format but unsupported encoding",
     "not a sound file this tool reads (its samples are in an encoding it does not decode)"},
    {"File does not exist or is not a regular file (possibly a pipe?)", kNoFrame},
    {"File exists but no data could be read", kNoFrame},
    {"Supported file format but file is malformed",
     "the sound data is damaged (its header does not hold together)"},
}};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

bool startsWith(std::string_view text, std::string_view start, std::string_view* rest) {
  if (!text.starts_with(start)) return false;
  *rest = trimmed(text.substr(start.size()));
  return true;
}

}  // namespace

std::string plainSoundFailure(std::string_view reason) {
  const std::string_view text = trimmed(reason);
  if (text.empty()) return std::string(kNoFrame);
  // The library begins its texts with a capital; the module's own reasons are in the tool's style.
  if (std::isupper(static_cast<unsigned char>(text.front())) == 0) return std::string(text);
  for (const auto& [library, plain] : kKnown) {
    if (text == library) return std::string(plain);
  }
  std::string_view rest;
  // "System error : No such file or directory": the C library's words are the reason.
  if (startsWith(text, "System error :", &rest) || startsWith(text, "System error", &rest)) {
    return rest.empty() ? "a system error" : std::string(rest);
  }
  // "Error in WAV file. No 'RIFF' chunk marker", "Error : bad flac header".
  std::string detail(text);
  if (startsWith(text, "Error in ", &rest)) {
    detail = std::string(rest);
    if (const std::size_t stop = detail.find(". "); stop != std::string::npos) {
      detail.replace(stop, 2, ": ");
    }
  } else if (startsWith(text, "Error :", &rest) || startsWith(text, "Error:", &rest)) {
    detail = std::string(rest);
  }
  return "the sound data is damaged (" + detail + ")";
}

}  // namespace tonerom
