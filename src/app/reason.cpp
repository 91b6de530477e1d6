/*
 * Turns failures and notices about the input into single lines for standard error. A Failure
 * enters at tellFailureReason, which picks the form of the line by whether a directory or a file
 * is named, and takes the wording from failureReason. Every line leaves through writeErrorLine as
 * a list of parts, with names wrapped by LinePart::name.
 */
#include "app/reason.h"

#include <array>
#include <cstring>
#include <string>

#include "app/input_note.h"
#include "runtime/errors.h"
#include "runtime/held_lines.h"
#include "runtime/sample_file.h"
#include "runtime/shown_name.h"
#include "runtime/standard_output.h"

namespace tonerom {

void writeReasonLine(os::Env& env, std::string_view file, std::string_view reason,
                     std::string_view consequence, std::string_view need) {
  // Parts that were not given become empty views, so one fixed list serves every combination and
  // no string has to be joined.
  const std::string_view between = consequence.empty() ? "" : "; ";
  const std::string_view open = need.empty() ? "" : " (";
  const std::string_view close = need.empty() ? "" : ")";
  writeErrorLine(env,
                 {LinePart::name(file), ": ", reason, open, need, close, between, consequence});
}

void tellDirectoryRefusal(os::Env& env, std::string_view directory, std::string_view reason,
                          std::string_view file, bool created, std::string_view consequence) {
  const std::string_view between = consequence.empty() ? "" : "; ";
  // The closing parenthesis belongs to this text; the opening one stands in the list below.
  const std::string_view needs = created ? " is created in it)" : " is in it)";
  writeErrorLine(env, {LinePart::name(directory), ": ", reason, " (", LinePart::name(file), needs,
                       between, consequence});
}

// The most specific text wins: a reason set by the caller hides the errno, and the errno hides the
// number's general text. Use the view at once, as a later strerror call may overwrite what it
// points to.
std::string_view failureReason(const Failure& failure) {
  if (!failure.reason.empty()) return failure.reason;
  if (failure.error != 0) return std::strerror(failure.error);
  return messageText(failure.number);
}

void tellFailureReason(os::Env& env, const Failure& failure) {
  // The directory is tested first because such a failure also carries a file, which then appears
  // in parentheses as what was wanted there.
  if (!failure.directory.empty()) {
    tellDirectoryRefusal(env, failure.directory, failureReason(failure), failure.file,
                         failure.createdInDirectory, failure.consequence);
    return;
  }
  // Without a name the reason stands alone, as when another run holds the lock; the other form
  // would begin with an empty name and a colon.
  if (failure.file.empty()) {
    writeErrorLine(env, {failureReason(failure)});
  } else {
    writeReasonLine(env, failure.file, failureReason(failure), failure.consequence, failure.need);
  }
}

void tellInputKind(os::Env& env, std::span<const unsigned char> head) {
  const std::string kind = inputKindNote(head);
  // An empty note means there is nothing to tell about these bytes, so no line is written.
  if (kind.empty()) return;
  writeErrorLine(env, {kSampleFileName, ": ", kind,
                       "; its bytes are converted as they are (tonerom --prepare ", kSampleFileName,
                       " --force makes it 8-bit mono)"});
}

void tellInputCreated(os::Env& env) {
  writeErrorLine(
      env, {kSampleFileName, " did not exist; created it empty: every kept position reads as 0"});
}

}  // namespace tonerom
