// What an operation of the run hands back instead of ending the process: success, or why the
// run has to end now. Only the application floor acts on it, through the ending.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/call_sites.h"
#include "runtime/errors.h"
#include "runtime/os.h"

namespace tonerom {

// A failure to report: its run-time error number and where the failing operation was called;
// for the line on standard error, the file it concerns and the errno that caused it (0 where
// none did), or a reason of its own where the errno would not tell it.
struct Failure {
  RuntimeError number;
  Site site;
  std::string file;
  int error = 0;
  std::string_view reason = {};  // static text
  // What the line says after the reason, "; " between: what the failure left as it was.
  std::string consequence = {};
  // Where the kernel refused the name for its directory: the directory the line names in the
  // file's place, and whether the file was to be made there ("is created in it") or only found.
  std::string directory = {};
  bool createdInDirectory = false;
  std::string_view need = {};  // static text: what the operation was for, told after the reason
};

// A run refused before its first prompt, without a word on standard output: the reason for the
// line on standard error, unless standard error itself is what the refusal keeps from harm.
struct Refusal {
  std::string_view reason;  // static text
  bool tell = true;
};

// How a run ends: the ending's cause.
enum class Cause { Normal, Failure, Break, Refused };

// Misuse of the types below: a fault of the program itself, never of its surroundings. Says
// what on standard error and aborts.
[[noreturn]] void programmingError(const char* what);

class [[nodiscard]] Status {
 public:
  Status() = default;                                                     // success
  Status(Failure failure) : cause_(Cause::Failure), failure_(failure) {}  // NOLINT: implicit
  static Status onBreak() {
    Status status;
    status.cause_ = Cause::Break;
    return status;
  }
  static Status refused(Refusal refusal) {
    Status status;
    status.cause_ = Cause::Refused;
    status.refusal_ = refusal;
    return status;
  }

  bool ok() const { return cause_ == Cause::Normal; }
  bool isBreak() const { return cause_ == Cause::Break; }
  bool isFailure() const { return cause_ == Cause::Failure; }
  bool isRefused() const { return cause_ == Cause::Refused; }
  // The cause of the ending this status calls for: Normal when it is a success.
  Cause cause() const { return cause_; }
  // Only for a failure.
  const Failure& failure() const {
    if (!isFailure()) programmingError("the failure of a status that is no failure");
    return failure_;
  }
  // Only for a refusal.
  const Refusal& refusal() const {
    if (!isRefused()) programmingError("the refusal of a status that is no refusal");
    return refusal_;
  }

 private:
  Cause cause_ = Cause::Normal;
  Failure failure_{};
  Refusal refusal_{};
};

// A value, or the Status that took its place. Built from a status only when that is no
// success: an OK status without a value would read as a value that is not there.
template <class T>
class [[nodiscard]] StatusOr {
 public:
  StatusOr(T value) : value_(std::move(value)) {}  // NOLINT: implicit
  StatusOr(Status stopped) : status_(stopped) {    // NOLINT: implicit
    if (status_.ok()) programmingError("a value-or-status built from a success without a value");
  }

  bool ok() const { return value_.has_value(); }
  const T& value() const {
    if (!ok()) programmingError("the value of a value-or-status that holds none");
    return *value_;
  }
  const Status& status() const { return status_; }

 private:
  std::optional<T> value_;
  Status status_;
};

// The one place that says what a refused file operation was: the errno, whether the file is a
// character device (asked of `file` only now, when a failure has to be numbered; `otherwise`
// when there is no file left to ask), and whether the directory the names are resolved
// in went away under a "not found".
SystemFailure describeFailure(os::Env& env, FileOperation operation, int error, os::FileIo* file,
                              Device otherwise = Device::Disk);

// `name`: the file's name as the user knows it, or "standard input" / "standard output". A
// name refused for its directory (EACCES or EROFS on the directory too) names the directory.
Failure fileFailure(os::Env& env, FileOperation operation, std::string_view name, int error,
                    os::FileIo* file, Site site, Device otherwise = Device::Disk);

// The directory that kept `name` from being found, or with `create` made, when the kernel
// refused it with `error`: "." or the name's own directory; empty when the directory allows it
// and the refusal was the file's own.
std::string refusingDirectory(os::Env& env, std::string_view name, int error, bool create);

inline constexpr std::string_view kStandardInputName = "standard input";
inline constexpr std::string_view kStandardOutputName = "standard output";

}  // namespace tonerom
