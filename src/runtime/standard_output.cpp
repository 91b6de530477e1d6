/*
 * Text for standard output is written under one of three rules, which differ in how it is cut up
 * and which refusals survive. Two rules send it byte by byte and carry on past a refused byte; the
 * third writes as much as it can at once and gives up at the first refusal. What error remains
 * becomes a Status only when it is a hardware failure. Complaints take another path to standard
 * error, unless they are being held for later.
 */
#include "runtime/standard_output.h"

#include <array>
#include <cerrno>

#include "runtime/errors.h"
#include "runtime/held_lines.h"

namespace tonerom {
namespace {

// A refused byte does not stop the rest: for "abc" with only 'b' refused, the value is 2 and the
// error is that of 'b'.
os::Result<std::size_t> writeEachCharacter(os::Env& env, std::string_view text) {
  os::FileIo& output = env.standard(os::kStandardOutput);
  os::Result<std::size_t> outcome;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    auto written = output.write({&byte, 1});
    if (written.ok()) {
      outcome.value += written.value;
    } else if (outcome.ok()) {
      outcome.error = written.error;  // the first refusal is the one that tells
    }
  }
  noteTranscriptEnd(text);
  return outcome;
}

os::Result<std::size_t> writeWhole(os::Env& env, std::string_view text) {
  os::FileIo& output = env.standard(os::kStandardOutput);
  os::Result<std::size_t> outcome;
  while (!text.empty()) {
    auto written = output.write({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    if (!written.ok()) return {outcome.value, written.error};
    // A write that takes nothing and reports no error would repeat forever, so it counts as EIO.
    if (written.value == 0) return {outcome.value, EIO};
    outcome.value += written.value;
    text.remove_prefix(written.value);
  }
  return outcome;
}

}  // namespace

os::Result<std::size_t> writeStandardOutput(os::Env& env, std::string_view text, OutputRule rule) {
  switch (rule) {
    case OutputRule::Lost:
      // Only the count is handed on; dropping the error here is what makes this rule unable to
      // fail.
      return {writeEachCharacter(env, text).value};
    case OutputRule::FailOnDevice: {
      os::Result<std::size_t> outcome = writeEachCharacter(env, text);
      // Only a failing device ends the run; a full disk or a closed pipe just loses the text.
      if (!outcome.ok() && !isHardwareFailure(outcome.error)) outcome.error = 0;
      return outcome;
    }
    case OutputRule::FailOnAny:
      break;
  }
  return writeWhole(env, text);
}

void writeReportText(os::Env& env, std::string_view text) {
  (void)writeStandardOutput(env, text, OutputRule::Lost);
}

Status writeConsoleText(os::Env& env, std::string_view text, Site site) {
  return standardOutputStatus(env, writeStandardOutput(env, text, OutputRule::FailOnDevice).error,
                              site);
}

Status standardOutputStatus(os::Env& env, int error, Site site) {
  if (error == 0 || !isHardwareFailure(error)) return {};
  return fileFailure(env, FileOperation::Write, kStandardOutputName, error,
                     &env.standard(os::kStandardOutput), site);
}

bool writeAll(os::FileIo& file, std::string_view text) {
  while (!text.empty()) {
    auto written = file.write({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    // Taking no bytes ends the loop as a refusal does, since `text` would never get shorter.
    if (!written.ok() || written.value == 0) return false;
    text.remove_prefix(written.value);
  }
  return true;
}

void writeErrorLine(os::Env& env, std::initializer_list<LinePart> parts) {
  if (HeldErrorLines& held = heldErrorLines(); held.holding.load()) {
    (void)held.lines.add(parts);
    return;
  }
  // One write for any line of a usual length; a longer one goes out in pieces, never cut.
  std::array<char, 512> line{};
  std::size_t length = 0;
  auto put = [&](std::string_view part) {
    for (const char c : part) {
      // The buffer is emptied only when one more character needs room, so a line of exactly 512
      // bytes is still one write: 9 for the prefix, 502 for the parts as shown and 1 for the line
      // end.
      if (length == line.size()) {
        (void)writeAll(env.standard(os::kStandardError), {line.data(), length});
        length = 0;
      }
      line[length++] = c;
    }
  };
  put("tonerom: ");
  const ShownNameSink sink(put);
  for (const LinePart& part : parts) part.putTo(sink);
  put("\n");
  (void)writeAll(env.standard(os::kStandardError), {line.data(), length});
}

}  // namespace tonerom
