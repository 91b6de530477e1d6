/*
 * Checks, from a table of pairs, that plainSoundFailure turns a sound library's error text into a
 * plain reason and passes other reasons through.
 */
#include "preparation/sound_failure.h"

#include <gtest/gtest.h>

namespace tonerom {
namespace {

TEST(PlainSoundFailure, RewordsTheLibrarysTextsAndKeepsTheToolsOwn) {
  struct Case {
    const char* reason;
    const char* plain;
  };
  // Whole-text matches come out as fixed wording, while other library errors keep their detail:
  // "Error in WAV file. No 'fmt ' chunk marker." loses "Error in " and its last period, and the
  // inner ". " becomes ": ". A system error keeps only its cause, with no claim of damage. An
  // empty reason still gives a full sentence.
  const Case cases[] = {
      {"Format not recognised.", "not a sound file this tool reads"},
      {"File contains data in an unknown format.", "not a sound file this tool reads"},
      {"File does not exist or is not a regular file (possibly a pipe?).",
       "the sound data is damaged (no frame of it can be decoded)"},
      {"File exists but no data could be read.",
       "the sound data is damaged (no frame of it can be decoded)"},
      {"Supported file format but file is malformed.",
       "the sound data is damaged (its header does not hold together)"},
      {"System error : No such file or directory.", "No such file or directory"},
      {"Error in WAV file. No 'fmt ' chunk marker.",
       "the sound data is damaged (WAV file: No 'fmt ' chunk marker)"},
      {"Error : bad flac header.", "the sound data is damaged (bad flac header)"},
      {"Unspecified internal error.", "the sound data is damaged (Unspecified internal error)"},
      {"", "the sound data is damaged (no frame of it can be decoded)"},
      // The module's own reasons stand.
      {"this format cannot be read from a pipe", "this format cannot be read from a pipe"},
      {"no sound samples", "no sound samples"},
      {"--channel 3: the source has 2 channels", "--channel 3: the source has 2 channels"},
  };
  // EXPECT_EQ does not stop the loop, so one run reports each row that differs, named by its
  // input.
  for (const Case& c : cases) EXPECT_EQ(plainSoundFailure(c.reason), c.plain) << c.reason;
}

}  // namespace
}  // namespace tonerom
