#include "preparation/summary.h"

#include <cmath>
#include <cstdio>

#include "preparation/figures.h"
#include "runtime/directory_names.h"
#include "runtime/shown_name.h"

namespace tonerom {
namespace {

// A stream whose end was not read: only how much of it there was at least.
std::string sourceLength(const ToneromPrepareOutcome& outcome) {
  const std::string length = secondsText(outcome.sourceFrames, outcome.sourceRate);
  return outcome.lengthAtLeast != 0 ? "at least " + length : length;
}

// A mix below the finest step of 24-bit samples is silent: what is left is the rounding of the
// channels' sum.
constexpr double kSilentDb = -144.0;

std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string decibels(double value, const char* format = "%+.1f dB") {
  char text[64];
  (void)std::snprintf(text, sizeof text, format, value);
  return text;
}

// A figure as the command line gives it: -66, -50.5, 6.25.
std::string asGiven(double value) {
  return decibels(value, "%.10g");
}

// Where the gate made exact silence, in what it has made of the output.
std::string silenceLine(const ToneromPrepareOutcome& outcome) {
  if (outcome.gateOff != 0) return "Silence: none made, --gate off keeps the dither.\n";
  if (outcome.silenced == 0) return {};
  return "Silence: " + secondsText(static_cast<std::int64_t>(outcome.silenced), outcome.rate) +
         " made exact silence (128) in " + plural(outcome.pieces, "piece", "pieces") +
         ", where the sound\n  stays below " + asGiven(outcome.gateDb) + " dBFS for " +
         std::to_string(ToneromGateShortestMs) + " ms or more.\n";
}

// What became of the sound on its way: the level, the channel taken, the make-up of the hold or
// the RC, the limiter, the silence the gate made and the samples beyond full scale with what
// removes them.
std::string soundRoadLines(const ToneromPrepareOutcome& outcome, Level level) {
  std::string text = "Level: " + decibels(outcome.gainDb);
  const bool silent = outcome.samples != 0 && outcome.silenced == outcome.samples;
  if (silent && outcome.gainCapped == 0 && level != Level::Keep && level != Level::Gain) {
    text = "Level: nothing above half a step to bring to full scale.\n";
  } else if (level == Level::Keep) {
    text += ", the source's own (--keep-level).\n";
  } else if (level == Level::Gain) {
    text += ", as --gain asks.\n";
  } else if (outcome.gainCapped != 0) {
    text += ", the most it gives: the peak stays below full scale.\n";
  } else {
    text += " to full scale.\n";
  }
  if (outcome.channel != 0 && outcome.channels > 1) {
    text += "Channel " + std::to_string(outcome.channel) + " of " +
            std::to_string(outcome.channels) + " taken alone, in place of the mix.\n";
  }
  if (outcome.rcHz != 0) {
    text += "RC make-up: a " + std::to_string(outcome.rcHz) +
            " Hz RC and the hold, flat within 0.5 dB to " + std::to_string(outcome.rcFlatHz) +
            " Hz.\n";
  } else if (outcome.holdEq != 0) {
    text += "Hold correction: the treble a DAC that holds each sample loses, made up.\n";
  }
  if (outcome.limitDb != 0.0) {
    text += "Limiter: " + asGiven(outcome.limitDb) + " dB in, " +
            decibels(outcome.limitLu, "%+.1f LU") + ".\n";
  }
  text += silenceLine(outcome);
  if (outcome.clipped != 0) {
    text += "Overs: " + plural(outcome.clipped, "sample", "samples") +
            " beyond full scale, the highest " + decibels(outcome.highestOverDb, "%+.2f dB") +
            ";\n  ";
    // The gain that would bring the highest within full scale, rounded down to what the
    // summary shows.
    const double enough = std::floor((outcome.gainDb - outcome.highestOverDb) * 10.0) / 10.0;
    if (level == Level::Gain && enough >= static_cast<double>(ToneromPrepareMinGainDb)) {
      text +=
          "--gain " + decibels(enough, "%+.1f") + " or less, or the default level, clips none.\n";
    } else {
      text += "the default level (no --keep-level, no --gain) clips none.\n";
    }
  }
  return text;
}

// A sound shorter than the chips hold: the rate that would fill them with all of it, the one
// of --rate fill.
std::string fillRateLine(const ToneromPrepareOutcome& outcome, std::uint32_t capacity) {
  if (outcome.sourceFrames <= 0 || outcome.fullRate == 0 || outcome.fullRate == outcome.rate) {
    return {};
  }
  const std::uint64_t filling = std::uint64_t{capacity} * outcome.sourceRate /
                                static_cast<std::uint64_t>(outcome.sourceFrames);
  if (filling > ToneromPrepareMaxRate) {
    return "Not even --rate 96000 fills the chips with the whole sound.\n";
  }
  return "--rate " + std::to_string(outcome.fullRate) + " fills the chips with the whole sound.\n";
}

}  // namespace

std::string cancellationLines(std::string_view source, const ToneromPrepareOutcome& outcome) {
  std::string text = shownName(source) + ": its channels cancel in the mix, ";
  if (outcome.mixDb <= kSilentDb) {
    text += "the mix is silent;\n  ";
  } else {
    text += decibels(outcome.unrelatedDb - outcome.mixDb, "%.1f dB") +
            " below unrelated\n  channels of their levels; ";
  }
  return text + "--channel " + std::to_string(outcome.loudest) + " (" +
         decibels(outcome.loudestDb, "%.1f dBFS RMS") + ") is the loudest";
}

std::string preparedSummary(std::string_view source, const ToneromPrepareOutcome& outcome,
                            Level level, bool replacedEmpty, const FilledSet& filled) {
  const std::int64_t written = outcome.samples;
  const std::uint64_t bytes = preparedFileBytes(outcome.samples);
  // Two lines each, so that they fit a terminal of 80 columns whatever the names.
  std::string text = shownName(source) + ": " + outcome.container + ", " + outcome.encoding +
                     ",\n  " + plural(outcome.channels, "channel", "channels") + ", " +
                     std::to_string(outcome.sourceRate) + " Hz, " + sourceLength(outcome) + "\n";
  text += std::string(kSampleFileName) + ": 8-bit unsigned mono PCM, " +
          std::to_string(outcome.rate) + " Hz,\n  " + plural(outcome.samples, "sample", "samples") +
          " (" + secondsText(written, outcome.rate) + "), " + std::to_string(bytes) + " bytes\n";
  const std::uint32_t capacity = preparedCapacity(filled.set);
  if (filled.named) {
    text += "Set: " + describeSet(filled.set, filled.part) + ", " +
            secondsText(capacity, outcome.rate) + " at " + std::to_string(outcome.rate) + " Hz.\n";
  }
  if (replacedEmpty) {
    text += std::string(kSampleFileName) + " was empty; replaced it without --force.\n";
  }
  if (outcome.copied != 0) {
    text += "The samples are the source's own, byte for byte: no gain, no filter, no gate.\n";
  }
  if (outcome.cut != 0) {
    text += "Cut to fit: " +
            (outcome.lengthAtLeast != 0
                 ? secondsText(written, outcome.rate) + " of " + sourceLength(outcome)
                 : keptOfWhole(written, outcome.rate, outcome.sourceFrames, outcome.sourceRate)) +
            " kept, the last 5 ms faded to silence.\n";
    // Of a stream's whole length nothing is known, so nor which rate would keep it.
    if (outcome.lengthAtLeast == 0) {
      text += outcome.fullRate != 0
                  ? "--rate " + std::to_string(outcome.fullRate) + " would keep the whole sound.\n"
                  : "No rate from 1000 Hz keeps the whole sound.\n";
    }
  }
  if (outcome.cut == 0 && outcome.samples < capacity) text += fillRateLine(outcome, capacity);
  if (outcome.copied == 0) text += soundRoadLines(outcome, level);
  const SoundAnswers answers = soundAnswers(outcome.samples);
  text +=
      "\nAnswers that keep exactly the sound data (every other position becomes 128):\n"
      "  low = " +
      std::to_string(answers.low) + "\n  high = " + std::to_string(answers.high) + "\n";
  return text;
}

}  // namespace tonerom
