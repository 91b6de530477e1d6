// What a test needs of the machine it runs on: programs to call, and limits to set for the
// tool's process.
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <string>

namespace tonerom::testing {

// `word` as one word for /bin/sh.
std::string shellQuote(const std::string& word);
// What the shell command writes to standard output.
std::string capture(const std::string& command);

// An executable of that name in a directory of PATH.
bool onPath(const std::string& program);

// A program a test needs: missing, the test fails under CI and is skipped elsewhere.
#define REQUIRE_PROGRAM(program, package)                                                        \
  do {                                                                                           \
    if (!::tonerom::testing::onPath(program)) {                                                  \
      if (std::getenv("CI")) FAIL() << (program) << " is missing (package " << (package) << ")"; \
      GTEST_SKIP() << (program) << " is missing: install the Debian package " << (package);      \
    }                                                                                            \
  } while (0)

// For the tool's process, before exec.
void limitOpenFiles(rlim_t count);
// Every file ends at `bytes`: the write across the limit falls short or fails, and the process
// is not killed for it.
void limitFileSize(rlim_t bytes);

}  // namespace tonerom::testing
