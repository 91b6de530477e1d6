#include "app/reason.h"

#include <array>
#include <cstddef>
#include <span>

namespace tonerom {

void writeReasonLine(os::Env& env, std::string_view file, std::string_view reason) {
  std::array<unsigned char, 512> line{};
  std::size_t length = 0;
  // The line end always fits: a longer text is cut before it.
  for (const std::string_view part :
       {std::string_view("tonerom: "), file, std::string_view(": "), reason}) {
    for (const char c : part) {
      if (length + 1 < line.size()) line[length++] = static_cast<unsigned char>(c);
    }
  }
  line[length++] = '\n';
  (void)env.write(os::kStandardError, std::span(line).first(length));
}

}  // namespace tonerom
