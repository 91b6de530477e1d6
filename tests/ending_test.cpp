#include "app/ending.h"

#include <gtest/gtest.h>

#include <regex>

namespace tonerom {
namespace {

TEST(FatalErrorReport, IsExactlyTheReportLineBetweenLineEnds) {
  const CallSite site{0x1A2B, 0x00F0};
  EXPECT_EQ(fatalErrorReport(76, site),
            "\r\nPath not found in module TONEROM  at address 1A2B:00F0\r\n");
  EXPECT_EQ(fatalErrorReport(200, site),
            "\r\nUnprintable error in module TONEROM  at address 1A2B:00F0\r\n");
}

CallSite first() {
  return CallSite::here();
}
CallSite second() {
  return CallSite::here();
}

TEST(CallSite, NamesThePlaceOfTheCall) {
  EXPECT_EQ(first().offset, first().offset);
  EXPECT_NE(first().offset, second().offset);
  EXPECT_EQ(first().segment, second().segment);
  EXPECT_TRUE(std::regex_match(first().text(), std::regex("[0-9A-F]{4}:[0-9A-F]{4}")));
}

}  // namespace
}  // namespace tonerom
