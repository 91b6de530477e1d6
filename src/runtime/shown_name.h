// File names as the tool's own lines show them. A name could hold bytes that drive the terminal
// (escape sequences that clear the screen or set the window title) or that are not text at all;
// such a name is quoted as `ls --quoting-style=shell-escape` quotes it, so that it shows
// harmlessly and can be pasted back into a shell. Every other name stands as it is.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tonerom {

// Whether `name` holds a control character (below 0x20, 0x7F, U+0080 to U+009F) or bytes that
// are not UTF-8.
bool nameNeedsQuoting(std::string_view name);

// Where a name goes as it is shown, piece by piece. A plain function and its context, no
// virtual call: a line is composed also where the process has no descriptor left, which the
// sanitizers' check of a virtual call needs.
class ShownNameSink {
 public:
  // Each piece to `put`, which outlives the sink.
  template <class Put>
  explicit ShownNameSink(Put& put)
      : context_(&put),
        put_([](void* context, std::string_view piece) { (*static_cast<Put*>(context))(piece); }) {}
  void put(std::string_view piece) const { put_(context_, piece); }

 private:
  void* context_;
  void (*put_)(void* context, std::string_view piece);
};

// The name as shown, to `sink`. Allocates nothing, for the lines of an ending.
void showNameTo(const ShownNameSink& sink, std::string_view name);

// Writes the name as shown into `out`, cut where it does not fit; returns the length written.
std::size_t showNameInto(std::span<char> out, std::string_view name);

// A part of one of the tool's lines: text as it is, or a name shown as names are, composed as
// the line is written.
struct LinePart {
  LinePart(std::string_view part) : text(part) {}    // NOLINT: any text is a part
  LinePart(const char* part) : text(part) {}         // NOLINT
  LinePart(const std::string& part) : text(part) {}  // NOLINT
  static LinePart name(std::string_view name) {
    LinePart part(name);
    part.shownAsName = true;
    return part;
  }
  void putTo(const ShownNameSink& sink) const {
    if (shownAsName) {
      showNameTo(sink, text);
    } else {
      sink.put(text);
    }
  }

  std::string_view text;
  bool shownAsName = false;
};

// The name as shown: `'x'$'\033''[2J.wav'` for "x", ESC, "[2J.wav".
std::string shownName(std::string_view name);

}  // namespace tonerom
