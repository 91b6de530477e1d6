// The sound library's reasons in the tool's own words: its texts are written for programmers,
// with capitals and full stops, and some of them guess wrongly ("possibly a pipe?").
#pragma once

#include <string>
#include <string_view>

namespace tonerom {

// What the line after "SOURCE: " says for the reason the sound module gave: the tool's own
// reasons (begun with no capital) as they are, the library's reworded where they are known, and
// otherwise "the sound data is damaged (DETAIL)" with the library's detail, no full stop.
std::string plainSoundFailure(std::string_view reason);

}  // namespace tonerom
