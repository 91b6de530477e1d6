/*
 * Pins the fatal error report byte for byte, line ends included: the error number selects the
 * message, the site the address offset.
 */
#include "app/ending.h"

#include <gtest/gtest.h>

namespace tonerom {
namespace {

TEST(FatalErrorReport, IsExactlyTheReportLineBetweenLineEnds) {
  EXPECT_EQ(fatalErrorReport(76, Site::OpenInput),
            "\r\nPath not found in module TONEROM  at address 95A8:0B40\r\n");
  EXPECT_EQ(fatalErrorReport(200, Site::WriteDataLine),
            "\r\nUnprintable error in module TONEROM  at address 95A8:0DA3\r\n");
}

}  // namespace
}  // namespace tonerom
