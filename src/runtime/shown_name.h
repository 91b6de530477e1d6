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

// Writes the name as shown into `out`, cut where it does not fit; returns the length written.
// Allocates nothing, for the lines of an ending.
std::size_t showNameInto(std::span<char> out, std::string_view name);

// The name as shown: `'x'$'\033''[2J.wav'` for "x", ESC, "[2J.wav".
std::string shownName(std::string_view name);

}  // namespace tonerom
