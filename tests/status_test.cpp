/*
 * Checks the types that carry an outcome through the program. A Status is a success, a break, a
 * failure or a refusal, and a StatusOr holds either a value or the status that explains why there
 * is none. The first two tests read back what was put in; the last checks that asking an outcome
 * for a part it lacks ends the process.
 */
#include "runtime/status.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tonerom {
namespace {

TEST(Status, SaysWhatItIsAndHandsOutItsFailure) {
  const Status success;
  EXPECT_TRUE(success.ok());
  EXPECT_EQ(success.cause(), Cause::Normal);

  const Status onBreak = Status::onBreak();
  EXPECT_FALSE(onBreak.ok());
  EXPECT_TRUE(onBreak.isBreak());
  EXPECT_FALSE(onBreak.isFailure());
  EXPECT_EQ(onBreak.cause(), Cause::Break);

  // A Failure converts to a Status implicitly, and its four parts must come back unchanged, the
  // errno value among them.
  const Status failed = Failure{RuntimeError::DiskFull, Site::WriteDataLine, "blck_3.asm", ENOSPC};
  EXPECT_FALSE(failed.ok());
  EXPECT_FALSE(failed.isBreak());
  EXPECT_EQ(failed.cause(), Cause::Failure);
  EXPECT_EQ(failed.failure().number, RuntimeError::DiskFull);
  EXPECT_EQ(failed.failure().site, Site::WriteDataLine);
  EXPECT_EQ(failed.failure().file, "blck_3.asm");
  EXPECT_EQ(failed.failure().error, ENOSPC);

  // A refusal is neither a success nor a failure, so its details come from refusal() and not from
  // failure().
  const Status refused = Status::refused({"standard error is this file", false});
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(refused.isFailure());
  EXPECT_EQ(refused.cause(), Cause::Refused);
  EXPECT_EQ(refused.refusal().reason, "standard error is this file");
  EXPECT_FALSE(refused.refusal().tell);
}

// Needs no default value: a StatusOr holds its value only when it has one.
struct Reading {
  explicit Reading(int bytes) : bytes(bytes) {}
  int bytes;
};

TEST(StatusOr, HoldsAValueOrTheStatusInItsPlace) {
  const StatusOr<Reading> value = Reading(7);
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value().bytes, 7);
  EXPECT_TRUE(value.status().ok());

  const StatusOr<Reading> stopped = Status::onBreak();
  EXPECT_FALSE(stopped.ok());
  EXPECT_TRUE(stopped.status().isBreak());
}

// Mistakes of the program that would otherwise read as a value or a failure that is not there.
TEST(StatusDeathTest, MisuseIsAProgrammingErrorNotAValue) {
  // The threadsafe style runs each death test in a newly started copy of the test program rather
  // than in a bare fork of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // This dies in the constructor, since a successful Status brings no value to hold; the next line
  // constructs without trouble and dies in value().
  EXPECT_DEATH((void)StatusOr<float>(Status()), "programming error: .*success without a value");
  EXPECT_DEATH((void)StatusOr<float>(Status::onBreak()).value(), "programming error: .*holds none");
  EXPECT_DEATH((void)Status::onBreak().failure(), "programming error: .*no failure");
  EXPECT_DEATH((void)Status().failure(), "programming error: .*no failure");
  EXPECT_DEATH((void)Status::onBreak().refusal(), "programming error: .*no refusal");
}

}  // namespace
}  // namespace tonerom
