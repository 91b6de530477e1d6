/*
 * Judges an outcome through a table of predicates, walked from the top until one fails. The rows
 * build on small helpers for bounded text, flags, rates and levels, and several hold one field
 * against another, so a row may read a field whose own row comes later. The size row stands first,
 * so a structure of another size is named as such before its other fields are judged. A failed
 * outcome is not held to the table: only its error text is looked at.
 */
#include "app/module_outcome.h"

#include <cmath>
#include <cstring>

#include "runtime/shown_name.h"

namespace tonerom {
namespace {

template <std::size_t N>
bool terminated(const char (&text)[N]) {
  // The search is bounded by the array's own size; a strlen on text without a terminator would
  // read past the field.
  return std::memchr(text, '\0', N) != nullptr;
}

// A name of the module's own: ended within its room, and text a terminal shows as it is.
template <std::size_t N>
bool name(const char (&text)[N]) {
  // The order matters: nameNeedsQuoting gets the array as plain text, which is only sound once a
  // terminator is known to lie inside it.
  return terminated(text) && !nameNeedsQuoting(text);
}

bool rateInRange(std::uint64_t rate) {
  return rate >= ToneromPrepareMinRate && rate <= ToneromPrepareMaxRate;
}

bool flag(std::int32_t value) {
  return value == 0 || value == 1;
}

// Levels in dB of full scale: silence is told as -200 dB, and the largest float is +771 dB.
bool level(double decibels) {
  return std::isfinite(decibels) && decibels >= -200.0 && decibels <= 800.0;
}

constexpr auto kMaxGainDb = static_cast<double>(ToneromPrepareMaxGainDb);
// Room for rounding in a gain worked out in floating point: with a limit of 40 dB, 40.0005 still
// passes and 40.002 does not.
constexpr double kSlackDb = 0.001;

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
    {"sourceRate", [](const ToneromPrepareOutcome& o, std::uint32_t) { return o.sourceRate >= 1; }},
    {"sourceFrames",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // -1 is let through as a length that is not known. With lengthAtLeast set the count is a
       // lower bound, so it must be at least 1.
       return o.sourceFrames >= (o.lengthAtLeast != 0 ? 1 : -1);
     }},
    {"announcedFrames",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // 0 passes in any case. Another figure must exceed a known count: with 500 source frames,
       // 501 passes and 500 does not, and with -1 none does.
       return o.announcedFrames == 0 || (o.sourceFrames >= 0 && o.announcedFrames > o.sourceFrames);
     }},
    {"rate", [](const ToneromPrepareOutcome& o, std::uint32_t) { return rateInRange(o.rate); }},
    {"samples",
     [](const ToneromPrepareOutcome& o, std::uint32_t capacity) { return o.samples <= capacity; }},
    {"gain", [](const ToneromPrepareOutcome& o,
                std::uint32_t) { return std::isfinite(o.gain) && o.gain > 0; }},
    {"channel",
     [](const ToneromPrepareOutcome& o, std::uint32_t) { return o.channel <= o.channels; }},
    // The sound road's figures.
    {"gainDb",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       return std::isfinite(o.gainDb) && o.gainDb <= kMaxGainDb + kSlackDb;
     }},
    {"gainCapped",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // A gain told as capped must also sit at the limit, within the slack.
       return flag(o.gainCapped) &&
              (o.gainCapped == 0 || std::fabs(o.gainDb - kMaxGainDb) < kSlackDb);
     }},
    {"clipped",
     [](const ToneromPrepareOutcome& o, std::uint32_t) { return o.clipped <= o.samples; }},
    {"highestOverDb",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // Without clipped samples the overshoot must be exactly 0; with some it must lie above 0
       // and within the range of a level.
       if (o.clipped == 0) return o.highestOverDb == 0.0;
       return level(o.highestOverDb) && o.highestOverDb > 0;
     }},
    {"mixDb", [](const ToneromPrepareOutcome& o, std::uint32_t) { return level(o.mixDb); }},
    {"channelsDb",
     [](const ToneromPrepareOutcome& o, std::uint32_t) { return level(o.channelsDb); }},
    {"cancels",
     [](const ToneromPrepareOutcome& o, std::uint32_t) {
       // Only channels that were mixed can cancel, so the flag needs at least two of them.
       return flag(o.cancels) && (o.cancels == 0 || o.channels > 1);
     }},
    {"holdEq", [](const ToneromPrepareOutcome& o, std::uint32_t) { return flag(o.holdEq); }},
    {"silenced",
     [](const ToneromPrepareOutcome& o, std::uint32_t) { return o.silenced <= o.samples; }},
    {"fullRate", [](const ToneromPrepareOutcome& o,
                    std::uint32_t) { return o.fullRate == 0 || rateInRange(o.fullRate); }},
};

}  // namespace

// The name returned views a string literal of the table, so it stays valid after the outcome is
// gone.
std::string_view outcomeMismatch(const ToneromPrepareOutcome& outcome, std::uint32_t capacity) {
  for (const Check& check : kChecks) {
    if (!check.holds(outcome, capacity)) return check.field;
  }
  return {};
}

bool failureExplained(const ToneromPrepareOutcome& outcome) {
  // The terminator is checked first, so that a true result lets the caller read the reason as a C
  // string. Unlike the names, the text may still hold characters that need quoting.
  return terminated(outcome.error) && outcome.error[0] != '\0';
}

}  // namespace tonerom
