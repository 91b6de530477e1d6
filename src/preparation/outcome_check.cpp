/*
 * Judges an outcome by a table of small predicates, one field to a row, and reports the field of
 * the first row that fails. The rows run from top to bottom, so the later ones can lean on
 * channels, rate and samples already found in range. Many rows tie one figure to another, so that
 * a value possible by itself is still refused when it contradicts its neighbours. A failed outcome
 * skips the table: only its error text is looked at.
 */
#include "preparation/outcome_check.h"

#include <cmath>
#include <cstring>

#include "runtime/shown_name.h"

namespace tonerom {
namespace {

// N is the array's whole room, so the search stops at its end even when the text has no NUL.
template <std::size_t N>
bool terminated(const char (&text)[N]) {
  return std::memchr(text, '\0', N) != nullptr;
}

// A name of the module's own: ended within its room, and text a terminal shows as it is.
template <std::size_t N>
bool name(const char (&text)[N]) {
  // The end is looked for first: && keeps text that never ends from reaching nameNeedsQuoting.
  return terminated(text) && !nameNeedsQuoting(text);
}

bool rateInRange(std::uint64_t rate) {
  return rate >= ToneromPrepareMinRate && rate <= ToneromPrepareMaxRate;
}

// An exact 0 or 1, since 2 or -1 would also pass for true in a plain test.
bool flag(std::int32_t value) {
  return value == 0 || value == 1;
}

// Levels in dB of full scale: silence is told as -200 dB, and the largest float is +771 dB.
bool level(double decibels) {
  return std::isfinite(decibels) && decibels >= -200.0 && decibels <= 800.0;
}

constexpr auto kMaxGainDb = static_cast<double>(ToneromPrepareMaxGainDb);
// Room for rounding where a computed dB figure is held against a limit.
constexpr double kSlackDb = 0.001;
// How far the mix must lie below unrelatedDb for the warning to stand: with -20 there, mixDb may
// be at most -29.999, the slack included.
constexpr double kCancelDb = 10.0;
constexpr auto kLimitLeast = static_cast<double>(ToneromLimitMinDb);
constexpr auto kLimitMost = static_cast<double>(ToneromLimitMaxDb);
constexpr auto kGateLowest = static_cast<double>(ToneromGateMinDb);
constexpr auto kGateHighest = static_cast<double>(ToneromGateMaxDb);

// `holds` is a plain function pointer, so a row's lambda can capture nothing; whatever it needs
// comes in as an argument.
struct Check {
  std::string_view field;
  bool (*holds)(const ToneromPrepareOutcome& outcome, std::uint32_t capacity);
};

// One row a field; a new field of the outcome gets its row here.
constexpr Check kChecks[] = {
    {"size", [](const ToneromPrepareOutcome& o, std::uint32_t) { return o.size == sizeof o; }},
    {"container", [](const ToneromPrepareOutcome& o, std::uint32_t) { return name(o.container); }},
    {"encoding", [](const ToneromPrepareOutcome& o, std::uint32_t) { return name(o.encoding); }},
    {"error", [](const ToneromPrepareOutcome& o, std::uint32_t) { return terminated(o.error); }},
    {"channels",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       return o.channels >= 1 && o.channels <= ToneromPrepareMaxChannels;
     }},
    {"sourceRate",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       return o.sourceRate >= 1 && o.sourceRate <= ToneromPrepareMaxSourceRate;
     }},
    {"inputSamples",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       return o.inputSamples <= TONEROM_PREPARE_MAX_INPUT_SAMPLES;
     }},
    {"sourceFrames",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // -1 passes only while lengthAtLeast is 0; a length told as "at least" needs one frame or
       // more.
       return o.sourceFrames >= (o.lengthAtLeast != 0 ? 1 : -1);
     }},
    {"lengthAtLeast",
     [](const ToneromPrepareOutcome& o, std::uint32_t) { return flag(o.lengthAtLeast); }},
    {"announcedFrames",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // 0 means nothing to compare. Otherwise the announced count must exceed the frames there
       // were: with 1000 frames, 1000 is refused and 1001 passes.
       return o.announcedFrames == 0 || (o.sourceFrames >= 0 && o.announcedFrames > o.sourceFrames);
     }},
    {"rate", [](const ToneromPrepareOutcome& o, std::uint32_t) { return rateInRange(o.rate); }},
    {"samples",
     [](const ToneromPrepareOutcome& o, std::uint32_t capacity) { return o.samples <= capacity; }},
    {"copied", [](const ToneromPrepareOutcome& o, std::uint32_t) { return flag(o.copied); }},
    {"cut", [](const ToneromPrepareOutcome& o, std::uint32_t) { return flag(o.cut); }},
    {"gain", [](const ToneromPrepareOutcome& o,
                std::uint32_t) { return std::isfinite(o.gain) && o.gain > 0; }},
    {"channel",
     [](const ToneromPrepareOutcome& o, std::uint32_t) { return o.channel <= o.channels; }},
    // The sound road's figures.
    {"gainDb",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // No lower bound: a strong attenuation passes as long as it is finite.
       return std::isfinite(o.gainDb) && o.gainDb <= kMaxGainDb + kSlackDb;
     }},
    {"gainCapped",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // One way only: a capped gain must sit at the maximum, but a gain at the maximum need not
       // be marked capped.
       return flag(o.gainCapped) &&
              (o.gainCapped == 0 || std::fabs(o.gainDb - kMaxGainDb) < kSlackDb);
     }},
    {"clipped",
     [](const ToneromPrepareOutcome& o, std::uint32_t) { return o.clipped <= o.samples; }},
    {"highestOverDb",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // Compared exactly, since without clipped samples the field must hold a plain zero, not a
       // small remainder.
       if (o.clipped == 0) return o.highestOverDb == 0.0;
       return level(o.highestOverDb) && o.highestOverDb > 0;
     }},
    {"mixDb", [](const ToneromPrepareOutcome& o, std::uint32_t) { return level(o.mixDb); }},
    {"channelsDb",
     [](const ToneromPrepareOutcome& o, std::uint32_t) { return level(o.channelsDb); }},
    {"cancels",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // A single channel has nothing to cancel against.
       return flag(o.cancels) && (o.cancels == 0 || o.channels > 1);
     }},
    {"unrelatedDb",
     [](const ToneromPrepareOutcome& o, std::uint32_t) { return level(o.unrelatedDb); }},
    {"loudest",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // Counted from 1, so that it can be offered as a channel to take alone; 0 when there is
       // only one.
       return o.channels > 1 ? o.loudest >= 1 && o.loudest <= o.channels : o.loudest == 0;
     }},
    {"loudestDb", [](const ToneromPrepareOutcome& o, std::uint32_t) { return level(o.loudestDb); }},
    // A warning only where its figures say so.
    {"cancels",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // A second row for the same field, placed here because mixDb and unrelatedDb have by now
       // been found finite.
       return o.cancels == 0 || o.mixDb <= o.unrelatedDb - kCancelDb + kSlackDb;
     }},
    {"holdEq", [](const ToneromPrepareOutcome& o, std::uint32_t) { return flag(o.holdEq); }},
    {"rcHz",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // The corner may reach 0.45 of the output rate, kept in whole numbers: at 8000 Hz this
       // bound lets 3600 pass and stops 3601. The products are 64 bits wide so that they cannot
       // wrap.
       return o.rcHz == 0 || (o.rcHz >= ToneromRcMinHz && o.rcHz <= ToneromRcMaxHz &&
                              std::uint64_t{o.rcHz} * 100 <= std::uint64_t{o.rate} * 45);
     }},
    // Never beyond the band the make-up is flat in: 0.85 x Nyquist, 1.3 x the corner.
    {"rcFlatHz",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       if (o.rcHz == 0) return o.rcFlatHz == 0;
       // Both bounds hold at once: at 8000 Hz with a 2000 Hz corner they are 3400 and 2600, so
       // 2600 is the most.
       return std::uint64_t{o.rcFlatHz} * 200 <= std::uint64_t{o.rate} * 85 &&
              std::uint64_t{o.rcFlatHz} * 10 <= std::uint64_t{o.rcHz} * 13;
     }},
    {"limitDb",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       return o.limitDb == 0.0 || (o.limitDb >= kLimitLeast && o.limitDb <= kLimitMost);
     }},
    // The limiter only lifts what lies below full scale, by at most its drive.
    {"limitLu",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       if (o.limitDb == 0.0) return o.limitLu == 0.0;
       // A limitDb of 6 lets limitLu lie from -6 to 7.
       return std::isfinite(o.limitLu) && o.limitLu >= -o.limitDb && o.limitLu <= o.limitDb + 1;
     }},
    {"gateOff", [](const ToneromPrepareOutcome& o, std::uint32_t) { return flag(o.gateOff); }},
    {"gateDb",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // 0 where no gate ran: off, or a copy.
       return o.gateDb == 0.0 ||
              (o.gateOff == 0 && o.gateDb >= kGateLowest && o.gateDb <= kGateHighest);
     }},
    {"silenced",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // With the gate off, a single silenced sample is a contradiction.
       return o.silenced <= o.samples && (o.gateOff == 0 || o.silenced == 0);
     }},
    // Every piece of silence lasts 150 ms or more.
    {"pieces",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // As the module counts it.
       constexpr double kShortest = static_cast<double>(ToneromGateShortestMs) / 1000.0;
       // At 8000 Hz, 150 ms are 1200 samples, so two pieces need at least 2400 silenced ones.
       const auto shortest =
           static_cast<std::uint64_t>(std::lround(kShortest * static_cast<double>(o.rate)));
       // Pieces and silenced samples are both zero or both not.
       return (o.pieces == 0) == (o.silenced == 0) && o.pieces * shortest <= o.silenced;
     }},
    {"fullRate", [](const ToneromPrepareOutcome& o,
                    std::uint32_t) { return o.fullRate == 0 || rateInRange(o.fullRate); }},
};

}  // namespace

std::string_view outcomeMismatch(const ToneromPrepareOutcome& outcome, std::uint32_t capacity) {
  for (const Check& check : kChecks) {
    // The name is a string literal of the table, so the view stays valid after the outcome is
    // gone.
    if (!check.holds(outcome, capacity)) return check.field;
  }
  return {};
}

bool failureExplained(const ToneromPrepareOutcome& outcome) {
  // The end is checked before the first character; a lone NUL is ended text but gives no reason.
  return terminated(outcome.error) && outcome.error[0] != '\0';
}

}  // namespace tonerom
