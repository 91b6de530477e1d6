// A sound module for the tests, put where the tool looks for its own: it hands back a sound of
// ten samples, but with the one field that TONEROM_WRONG names out of its range.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "prepare/prepare_abi.h"

extern "C" __attribute__((visibility("default"))) int toneromPrepareV2(
    const ToneromPrepareRequest* request, ToneromPrepareOutcome* outcome) {
  const char* setting = std::getenv("TONEROM_WRONG");
  const std::string_view wrong = setting != nullptr ? setting : "";
  std::strcpy(outcome->container, "WAV");
  std::strcpy(outcome->encoding, "Signed 16 bit PCM");
  outcome->channels = 1;
  outcome->sourceRate = 8000;
  outcome->sourceFrames = 10;
  outcome->rate = 8000;
  outcome->samples = 10;
  outcome->gain = 1.0;
  std::memset(request->samples, 128, 10);
  if (wrong == "samples") outcome->samples = request->capacity + 4096;
  if (wrong == "rate") outcome->rate = 0;
  if (wrong == "channels") outcome->channels = 0;
  if (wrong == "full rate") outcome->fullRate = 5;
  if (wrong == "text") std::memset(outcome->encoding, 'A', sizeof outcome->encoding);
  if (wrong == "escaped text") std::strcpy(outcome->container, "WAV\033[2J");
  if (wrong == "escaped reason") {
    std::strcpy(outcome->error, "bad chunk \033[2J");
    return 1;
  }
  if (wrong == "exit") _exit(0);
  if (wrong == "reason") return 1;
  if (wrong == "unended reason") {
    std::memset(outcome->error, 'A', sizeof outcome->error);
    return 1;
  }
  return 0;
}
