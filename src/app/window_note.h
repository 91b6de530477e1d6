// The run's words on its window, told before a listing is burnt: a window that keeps no byte,
// and, for an input of 8-bit unsigned mono WAV samples, one that takes in its header or the
// zeros past its end. A run converts such windows all the same, as it always did.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tonerom {

// One bound of the window: its value, and its text as it was given or typed.
struct WindowBound {
  float value = 0;
  std::string_view text;
};

// Whether a whole position from 1 to `positions` lies in low <= p <= high, as floats compare.
bool windowKeepsAny(float low, float high, std::uint32_t positions);

// "the window 45 to 0 keeps no byte: every byte of the listings is 128", ended by the reading of
// the "&H" answers that decide it ("(&HDA6C is -9620; &HDA6C& is 55916)"); empty when the
// window keeps a byte.
std::string keepsNothingLine(const WindowBound& low, const WindowBound& high,
                             std::uint32_t positions);

// For an input whose first bytes `head` show an 8-bit unsigned mono WAV file with its data
// chunk, `fileSize` bytes long: a line when the window keeps bytes of its header, and one when
// it keeps positions past its end, each with the answer that keeps only the sound. None for any
// other input, or for a window that keeps no byte.
std::vector<std::string> notSoundLines(std::span<const unsigned char> head, std::uint64_t fileSize,
                                       float low, float high, std::uint32_t positions);

}  // namespace tonerom
