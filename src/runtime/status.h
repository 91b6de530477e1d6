// What an operation of the run hands back instead of ending the process: success, or why the
// run has to end now. Only main acts on it, through the ending.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "runtime/call_sites.h"
#include "runtime/errors.h"
#include "runtime/os.h"

namespace tonerom {

// A failure to report: its run-time error number and where the failing operation was called.
struct Failure {
  RuntimeError number;
  CallSite site;
};

// Why the run's work stopped before its end.
struct Stop {
  enum class Cause { Failure, Break };
  Cause cause;
  Failure failure{};  // for Cause::Failure

  static Stop onBreak() { return {Cause::Break}; }
};

class [[nodiscard]] Status {
 public:
  Status() = default;                                                      // success
  Status(Failure failure) : stop_(Stop{Stop::Cause::Failure, failure}) {}  // NOLINT: implicit
  Status(Stop stop) : stop_(stop) {}                                       // NOLINT: implicit

  bool ok() const { return !stop_.has_value(); }
  const Stop& stop() const { return *stop_; }

 private:
  std::optional<Stop> stop_;
};

// A value, or the Status that took its place.
template <class T>
class [[nodiscard]] StatusOr {
 public:
  StatusOr(T value) : value_(std::move(value)) {}          // NOLINT: implicit
  StatusOr(Status failed) : status_(std::move(failed)) {}  // NOLINT: implicit

  bool ok() const { return status_.ok(); }
  const T& value() const { return value_; }
  const Status& status() const { return status_; }

 private:
  T value_{};
  Status status_;
};

// The one place that says what a refused file operation was: the errno, whether the file is a
// character device (asked of `fd` only now, when a failure has to be numbered; `otherwise` when
// there is no descriptor left to ask), and whether the current directory went away under a
// "not found".
SystemFailure describeFailure(os::Env& env, FileOperation operation, int error, int fd,
                              Device otherwise = Device::Disk);

inline Failure fileFailure(os::Env& env, FileOperation operation, int error, int fd, CallSite site,
                           Device otherwise = Device::Disk) {
  return {runtimeErrorFor(describeFailure(env, operation, error, fd, otherwise)), site};
}

// How the ending closes a file the run still has open: through the file's own close
// operation, which writes out what is buffered and releases the file even on failure.
using CloseAtEnding = std::function<Status()>;

}  // namespace tonerom
