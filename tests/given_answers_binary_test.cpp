// --low and --high through the built binary: the run they make is the run of the same answers
// piped in, byte for byte, at a terminal too; what the prompt would refuse is refused before
// anything is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/pseudo_terminal.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

struct Made {
  RunResult run;
  std::vector<std::string> listings;
};

Made runIn(const std::vector<std::string>& arguments, const std::string& input) {
  TempDir dir;
  dir.write("working.wav", distinctBytes(70000));
  RunOptions options;
  options.input = input;
  options.arguments = arguments;
  options.errorToOutput = true;
  Made made{runTonerom(dir.path(), options), {}};
  for (int block = 0; block < 16; ++block) {
    made.listings.push_back(dir.exists(listingName(block)) ? dir.read(listingName(block)) : "");
  }
  return made;
}

TEST(GivenAnswersBinary, TheSameRunAsTheLinesPipedIn) {
  const struct {
    std::vector<std::string> arguments;
    std::string rest;   // what is still piped in
    std::string piped;  // the same answers, all piped in
    // The reason line the run given one answer takes in place of the piped run's, if any.
    std::string reason = {};
  } kCases[] = {
      {{"--low", "45", "--high", "40044"}, "", "45\r\n40044\r\n"},
      {{"--low=&H2D", "--high=4.0044E4"}, "", "&H2D\r\n4.0044E4\r\n"},
      {{"--high", "-5", "--low", " 1 000 "}, "", " 1 000 \r\n-5\r\n"},
      {{"--low", ""}, "9000.5\r\n", "\r\n9000.5\r\n"},
      {{"--low", "100"}, "200\r\n", "100\r\n200\r\n"},
      {{"--high", "300"}, "5\r\n", "5\r\n300\r\n"},
      // A refused typed answer is asked again; the given one follows.
      {{"--high", "60000"}, "12abc\r\n3\r\n", "12abc\r\n3\r\n60000\r\n"},
      // The input ends at the prompt that is asked: run-time error 62 as when piped, and the
      // line names the option that gives the answer.
      {{"--low", "45"},
       "",
       "45\r\n",
       "tonerom: standard input ended before 'high = ' was answered; --high M gives it\n"},
      {{"--high", "45"},
       "",
       "",
       "tonerom: standard input ended before 'low = ' was answered; --low N gives it\n"},
  };
  const std::string pipedReason = "tonerom: standard input: Input past end of file\n";
  for (const auto& given : kCases) {
    SCOPED_TRACE(given.piped);
    const Made asArguments = runIn(given.arguments, given.rest);
    const Made piped = runIn({}, given.piped);
    EXPECT_EQ(asArguments.run.exit, piped.run.exit);
    std::string expected = piped.run.output;
    if (!given.reason.empty() && expected.ends_with(pipedReason)) {
      expected.replace(expected.size() - pipedReason.size(), pipedReason.size(), given.reason);
    }
    EXPECT_EQ(asArguments.run.output, expected);
    EXPECT_TRUE(asArguments.listings == piped.listings);
  }
}

// At a terminal the screen shows the given answers as the plain lines a pipe leaves, with no
// editor around them.
TEST(GivenAnswersBinary, AtATerminalTheLinesAlone) {
  TempDir dir;
  dir.write("working.wav", distinctBytes(1000));
  TerminalOptions options;
  options.arguments = {"--low", "&H2D", "--high", "4.0044E4"};
  PseudoTerminal terminal(dir.path(), options);
  const auto exit = terminal.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, (Exit{0, 0}));
  EXPECT_TRUE(terminal.screen().starts_with(
      "low = &H2D\r\nhigh = 4.0044E4\r\nblock  1  finished\r\nblock  2  finished\r\n"))
      << terminal.screen();
}

TEST(GivenAnswersBinary, ARefusalTouchesNothing) {
  const struct {
    std::vector<std::string> arguments;
    std::string first;
  } kCases[] = {
      {{"--low", "12abc"}, "tonerom: --low '12abc': Redo from start\n"},
      {{"--bin", "--high", "1e39"}, "tonerom: --high '1e39': Overflow\n"},
      {{"--high", "1.5%", "--low", "1"}, "tonerom: --high '1.5%': Type mismatch\n"},
      // Quoted for the shell, as any argument that could drive the terminal.
      {{"--low", "4\t5"}, "tonerom: --low '4'$'\\t''5': an answer holds no control character\n"},
      {{"--low", std::string(256, '1')},
       "tonerom: --low '" + std::string(256, '1') + "': an answer holds at most 255 characters\n"},
  };
  for (const auto& refused : kCases) {
    SCOPED_TRACE(refused.first);
    TempDir dir;
    RunOptions options;
    options.arguments = refused.arguments;
    const RunResult run = runTonerom(dir.path(), options);
    EXPECT_EQ(run.exit, (Exit{2, 0}));
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.error, refused.first + "Try 'tonerom --help' for more information.\n");
    EXPECT_TRUE(dir.names().empty());
  }
}

}  // namespace
}  // namespace tonerom::testing
