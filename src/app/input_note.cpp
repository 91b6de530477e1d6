/*
 * Turns the first bytes of an input into a noun phrase: the recognized kind picks the wording, and
 * only a RIFF WAVE has its header read, since there the format decides between no note and a
 * detailed one.
 */
#include "app/input_note.h"

#include "info/sound_kind.h"
#include "info/wave_header.h"

namespace tonerom {
namespace {

std::string channelsText(std::uint16_t channels) {
  if (channels == 1) return "mono";
  if (channels == 2) return "stereo";
  return std::to_string(channels) + "-channel";
}

// "a" or "an", as the text is spoken: "an 8-bit", "an MP3", "a FLAC".
std::string withArticle(const std::string& text) {
  // The 8 is here for "8-bit", which is spoken with a vowel; "16-bit" and "24-bit" start with a
  // consonant and get "a".
  const bool vowelSound =
      !text.empty() && std::string_view("AEIOaeio8").find(text[0]) != std::string_view::npos;
  // M is a consonant, but "MP3" is read letter by letter and starts with a vowel sound.
  const bool spelled = text.starts_with("MP");
  return (vowelSound || spelled ? "an " : "a ") + text;
}

std::string waveNote(std::span<const unsigned char> head) {
  SpanByteSource source(head);
  const WaveInfo wave = readWaveHeader(source);
  if (!wave.hasFormat || wave.channels == 0) return withArticle("WAV file");
  // Must come before the PCM wording below, which would otherwise give a note on the very format a
  // run takes as it is.
  if (isEightBitMonoPcm(wave)) return {};
  if (wave.formatTag == kFormatPcm) {
    return withArticle(std::to_string(wave.bitsPerSample) + "-bit " + channelsText(wave.channels) +
                       " WAV file");
  }
  if (wave.formatTag == kFormatFloat) {
    return withArticle(std::to_string(wave.bitsPerSample) + "-bit float " +
                       channelsText(wave.channels) + " WAV file");
  }
  return withArticle("compressed " + channelsText(wave.channels) + " WAV file");
}

}  // namespace

std::string inputKindNote(std::span<const unsigned char> head) {
  const SoundKind kind = recognizeSoundKind(head);
  switch (kind) {
    case SoundKind::Unknown:
      return {};
    case SoundKind::RiffWave:
      return waveNote(head);
    case SoundKind::OtherRiff:
      return "a RIFF file that is not WAVE";
    default:
      break;
  }
  return withArticle(std::string(soundKindName(kind)) + " file");
}

}  // namespace tonerom
