// The checks of what the sound module hands back: every field out of its range is named.
#include "preparation/outcome_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace tonerom {
namespace {

// Handed to outcomeMismatch() as the limit for samples; one more than this must be refused.
constexpr std::uint32_t kCapacity = 1000;

// An outcome that passes the check, as the starting point for the tests. Fields not set here stay
// zero, and zero is accepted for them, for example in the limiter, gate and rc figures.
ToneromPrepareOutcome valid() {
  ToneromPrepareOutcome outcome{};
  outcome.size = sizeof outcome;
  std::strcpy(outcome.container, "WAV");
  std::strcpy(outcome.encoding, "Signed 16 bit PCM");
  outcome.channels = 2;
  outcome.sourceRate = 44100;
  outcome.sourceFrames = 44100;
  outcome.rate = 8000;
  outcome.samples = kCapacity;
  outcome.gain = 1.0;
  // With two channels this must be 1 or 2; the table below has both 0 and 3 refused.
  outcome.loudest = 1;
  return outcome;
}

TEST(ModuleOutcome, EachFieldOutOfItsRangeIsNamed) {
  // A change to a valid outcome and the name of the field that must be reported for it.
  struct Case {
    const char* field;
    std::function<void(ToneromPrepareOutcome&)> change;
  };
  const Case cases[] = {
      {"size", [](ToneromPrepareOutcome& o) { o.size = 8; }},
      {"container",
       [](ToneromPrepareOutcome& o) { std::memset(o.container, 'A', sizeof o.container); }},
      {"encoding",
       [](ToneromPrepareOutcome& o) { std::memset(o.encoding, 'A', sizeof o.encoding); }},
      {"encoding", [](ToneromPrepareOutcome& o) { std::strcpy(o.encoding, "PCM\x1b]0;x\x07"); }},
      {"error", [](ToneromPrepareOutcome& o) { std::memset(o.error, 'A', sizeof o.error); }},
      {"channels", [](ToneromPrepareOutcome& o) { o.channels = 0; }},
      {"channels", [](ToneromPrepareOutcome& o) { o.channels = 257; }},
      {"sourceRate", [](ToneromPrepareOutcome& o) { o.sourceRate = 0; }},
      {"sourceRate", [](ToneromPrepareOutcome& o) { o.sourceRate = 768001; }},
      {"inputSamples",
       [](ToneromPrepareOutcome& o) { o.inputSamples = TONEROM_PREPARE_MAX_INPUT_SAMPLES + 1; }},
      {"sourceFrames", [](ToneromPrepareOutcome& o) { o.sourceFrames = -2; }},
      {"sourceFrames",
       [](ToneromPrepareOutcome& o) {
         // A sourceFrames of -1 passes on its own, as the edges below show; it is the combination
         // with lengthAtLeast that is refused.
         o.lengthAtLeast = 1;
         o.sourceFrames = -1;
       }},
      {"announcedFrames", [](ToneromPrepareOutcome& o) { o.announcedFrames = 44100; }},
      {"rate", [](ToneromPrepareOutcome& o) { o.rate = 999; }},
      {"rate", [](ToneromPrepareOutcome& o) { o.rate = 96001; }},
      {"samples", [](ToneromPrepareOutcome& o) { o.samples = kCapacity + 1; }},
      {"gain", [](ToneromPrepareOutcome& o) { o.gain = std::numeric_limits<double>::quiet_NaN(); }},
      {"gain", [](ToneromPrepareOutcome& o) { o.gain = 0; }},
      {"fullRate", [](ToneromPrepareOutcome& o) { o.fullRate = 999; }},
      {"channel", [](ToneromPrepareOutcome& o) { o.channel = 3; }},
      {"gainDb",
       [](ToneromPrepareOutcome& o) { o.gainDb = std::numeric_limits<double>::quiet_NaN(); }},
      {"gainDb", [](ToneromPrepareOutcome& o) { o.gainDb = 40.5; }},
      {"gainCapped", [](ToneromPrepareOutcome& o) { o.gainCapped = 2; }},
      {"gainCapped", [](ToneromPrepareOutcome& o) { o.gainCapped = 1; }},  // at +0 dB
      {"clipped", [](ToneromPrepareOutcome& o) { o.clipped = kCapacity + 1; }},
      {"highestOverDb", [](ToneromPrepareOutcome& o) { o.clipped = 1; }},
      {"highestOverDb", [](ToneromPrepareOutcome& o) { o.highestOverDb = 1.5; }},
      {"highestOverDb",
       [](ToneromPrepareOutcome& o) {
         // Without clipped, a nonzero highestOverDb is refused anyway. Setting it leaves the
         // infinite value as the only reason.
         o.clipped = 1;
         o.highestOverDb = std::numeric_limits<double>::infinity();
       }},
      {"mixDb", [](ToneromPrepareOutcome& o) { o.mixDb = -201; }},
      {"channelsDb",
       [](ToneromPrepareOutcome& o) { o.channelsDb = std::numeric_limits<double>::quiet_NaN(); }},
      {"cancels", [](ToneromPrepareOutcome& o) { o.cancels = -1; }},
      {"cancels",
       [](ToneromPrepareOutcome& o) {
         // The loudest of 1 from valid() does not suit a single channel either, so this case also
         // fixes the order: cancels must be reported before loudest.
         o.channels = 1;
         o.cancels = 1;
       }},
      {"holdEq", [](ToneromPrepareOutcome& o) { o.holdEq = 2; }},
      {"silenced", [](ToneromPrepareOutcome& o) { o.silenced = kCapacity + 1; }},
      {"unrelatedDb", [](ToneromPrepareOutcome& o) { o.unrelatedDb = 801; }},
      {"loudest", [](ToneromPrepareOutcome& o) { o.loudest = 0; }},
      {"loudest", [](ToneromPrepareOutcome& o) { o.loudest = 3; }},
      {"loudest",
       [](ToneromPrepareOutcome& o) {
         // The same 1 that is right for two channels is refused when there is only one.
         o.channels = 1;
         o.loudest = 1;
       }},
      {"loudestDb",
       [](ToneromPrepareOutcome& o) { o.loudestDb = std::numeric_limits<double>::infinity(); }},
      // A warning whose figures say the mix is as loud as unrelated channels.
      {"cancels", [](ToneromPrepareOutcome& o) { o.cancels = 1; }},
      {"rcHz", [](ToneromPrepareOutcome& o) { o.rcHz = 299; }},
      {"rcHz", [](ToneromPrepareOutcome& o) { o.rcHz = 3601; }},  // above 0.45 x 8000 Hz
      {"rcFlatHz", [](ToneromPrepareOutcome& o) { o.rcFlatHz = 100; }},
      {"rcFlatHz",
       [](ToneromPrepareOutcome& o) {
         // At 8000 Hz the Nyquist frequency is 4000 Hz, so the limit is 3400. The corner of 3000
         // puts the other limit at 3900, out of the way.
         o.rcHz = 3000;
         o.rcFlatHz = 3401;  // beyond 0.85 x Nyquist
       }},
      {"rcFlatHz",
       [](ToneromPrepareOutcome& o) {
         // Here 1.3 x 1000 = 1300 is the lower of the two limits, so 1301 is one too many although
         // 3400 is far off.
         o.rcHz = 1000;
         o.rcFlatHz = 1301;  // beyond 1.3 x the corner
       }},
      {"limitDb", [](ToneromPrepareOutcome& o) { o.limitDb = 0.5; }},
      {"limitDb", [](ToneromPrepareOutcome& o) { o.limitDb = 12.5; }},
      {"limitLu", [](ToneromPrepareOutcome& o) { o.limitLu = 1; }},
      {"limitLu",
       [](ToneromPrepareOutcome& o) {
         // A limitLu of 13 passes with a limitDb of 12 further down, one above it; 7.5 is one and
         // a half above 6.
         o.limitDb = 6;
         o.limitLu = 7.5;
       }},
      {"limitLu",
       [](ToneromPrepareOutcome& o) {
         // Every ordered comparison with a NaN is false, so a check written as "below the minimum
         // or above the maximum" would let it pass.
         o.limitDb = 6;
         o.limitLu = std::numeric_limits<double>::quiet_NaN();
       }},
      {"gateOff", [](ToneromPrepareOutcome& o) { o.gateOff = 2; }},
      {"gateDb", [](ToneromPrepareOutcome& o) { o.gateDb = -39; }},
      {"gateDb",
       [](ToneromPrepareOutcome& o) {
         // A level of -66 lies between the accepted edges of -90 and -40. It is refused because
         // the gate is marked as off.
         o.gateOff = 1;
         o.gateDb = -66;
       }},
      {"silenced",
       [](ToneromPrepareOutcome& o) {
         // The pieces are still 0, which would be reported for a gate that is on. With the gate
         // off, silenced must be named first.
         o.gateOff = 1;
         o.silenced = 1000;
       }},
      {"pieces", [](ToneromPrepareOutcome& o) { o.silenced = 1000; }},
      {"pieces", [](ToneromPrepareOutcome& o) { o.pieces = 1; }},
      // A piece of 150 ms is 1200 samples at 8000 Hz.
      {"pieces",
       [](ToneromPrepareOutcome& o) {
         // One piece needs at least 1200 samples, so 1000 are too few to make one.
         o.silenced = 1000;
         o.pieces = 1;
       }},
  };
  // The unchanged outcome has to pass first; otherwise a name reported in the loop could come from
  // valid() and not from the change.
  EXPECT_EQ(outcomeMismatch(valid(), kCapacity), "");
  for (const Case& c : cases) {
    // Starts afresh for each case, so that no change carries over into the next.
    ToneromPrepareOutcome outcome = valid();
    c.change(outcome);
    EXPECT_EQ(outcomeMismatch(outcome, kCapacity), c.field);
  }
  // The edges that hold.
  ToneromPrepareOutcome edges = valid();
  edges.channels = 256;
  edges.sourceRate = 1;
  edges.inputSamples = TONEROM_PREPARE_MAX_INPUT_SAMPLES;
  // Accepted as long as lengthAtLeast is zero, while -2 is refused in the table.
  edges.sourceFrames = -1;
  edges.rate = 96000;
  // The lowest nonzero value that passes; 999 is refused, and the zero left by valid() is
  // accepted.
  edges.fullRate = 1000;
  edges.samples = 0;
  EXPECT_EQ(outcomeMismatch(edges, kCapacity), "");
  edges.sourceRate = 768000;
  EXPECT_EQ(outcomeMismatch(edges, kCapacity), "");
  edges.sourceFrames = 10;
  // One more than sourceFrames passes, but the table has an announcedFrames equal to sourceFrames
  // refused.
  edges.announcedFrames = 11;
  EXPECT_EQ(outcomeMismatch(edges, kCapacity), "");
  // The sound road's figures at their edges: the gain's cap, overs on every sample, silence.
  edges.samples = kCapacity;
  edges.gainDb = 40.0;
  // The mark is accepted together with the full 40 dB; at the 0 dB of valid() it is refused.
  edges.gainCapped = 1;
  edges.clipped = kCapacity;
  // Clipped samples and a highestOverDb above zero have to come together; the table refuses either
  // one alone.
  edges.highestOverDb = 0.04;
  edges.mixDb = -200;
  edges.channelsDb = 771;
  edges.unrelatedDb = 9.9;
  // The warning is refused while the level figures are all zero, as in valid(), and passes with
  // the figures set just above.
  edges.cancels = 1;
  // Equal to the 256 channels set earlier, because edges keeps its values from one check to the
  // next.
  edges.loudest = 256;
  edges.loudestDb = -200;
  edges.holdEq = 1;
  EXPECT_EQ(outcomeMismatch(edges, kCapacity), "");
  // The gate, the make-up and the limiter at theirs.
  ToneromPrepareOutcome road = valid();
  // The capacity passed below is 2400 too, which leaves room for two pieces of 1200 samples at the
  // 8000 Hz of valid().
  road.samples = 2400;
  road.silenced = 2400;
  road.pieces = 2;
  road.gateDb = -90;
  // Exactly 0.45 x 8000. The next line is exactly 0.85 x 4000, well under 1.3 x 3600 = 4680.
  road.rcHz = 3600;
  road.rcFlatHz = 3400;
  road.limitDb = 12;
  road.limitLu = 13;
  EXPECT_EQ(outcomeMismatch(road, 2400), "");
  road.gateDb = -40;
  road.limitDb = 1;
  road.limitLu = -1;
  road.rcHz = 300;
  // The other limit at its edge: 1.3 x 300 = 390, with the corner at its lowest accepted value.
  road.rcFlatHz = 390;
  EXPECT_EQ(outcomeMismatch(road, 2400), "");
}

TEST(ModuleOutcome, AFailureMustSayWhy) {
  ToneromPrepareOutcome outcome = valid();
  // The error text is still empty, which does not count as a reason.
  EXPECT_FALSE(failureExplained(outcome));
  // Fills the whole field and leaves no terminating zero, so the text has no end within it and is
  // not accepted.
  std::memset(outcome.error, 'A', sizeof outcome.error);
  EXPECT_FALSE(failureExplained(outcome));
  // The copy brings its own terminating zero, and the text ends there even if old characters
  // follow.
  std::strcpy(outcome.error, "Format not recognised.");
  EXPECT_TRUE(failureExplained(outcome));
}

}  // namespace
}  // namespace tonerom
