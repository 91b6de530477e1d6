// tonerom: turns the bytes of "working.wav" into sixteen assembler data listings.
#include "console/prompt.h"
#include "conversion/run.h"
#include "runtime/ending.h"
#include "runtime/sample_file.h"
#include "runtime/startup.h"

namespace {

tonerom::SampleFile input;  // lives for the whole run; the ending closes it

}  // namespace

int main() {
  tonerom::startUp();
  input.open();
  const float low = tonerom::askNumber(tonerom::kLowPrompt);
  const float high = tonerom::askNumber(tonerom::kHighPrompt);
  tonerom::runConversion(input, low, high);
  tonerom::endRun();
}
