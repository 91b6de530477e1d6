/*
 * Checks how ConsoleInput turns the bytes of standard input into batches of keys, at a keyboard
 * and from a redirected source. A ScriptedInput takes the place of the system: its queue of
 * arrivals feeds the reads, while it counts them and notes the waits asked for. A test takes a
 * batch, compares it with the expected keys and consumes what it has used before it asks again,
 * because unconsumed keys are handed out once more. No clock runs, so the results do not depend on
 * the machine's speed.
 */
#include "console/console_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/fault_env.h"
#include "support/key_printer.h"
#include "support/scripted_console.h"

namespace tonerom {
namespace {

// In a script, the time between two arrivals: longer than any wait for the rest of an escape
// sequence.
const std::string kPause;

// Standard input as a script: what read(0) hands out, arrival by arrival, with pauses between
// some. After the script, the input ends, or its read fails.
class ScriptedInput final : public os::EnvWrapper {
 public:
  // The script is copied into a deque because reads eat it from the front. With errorAtEnd 0 the
  // read after the last arrival returns no bytes and no error, which is the end of the input; an
  // errno value makes it fail.
  explicit ScriptedInput(const std::vector<std::string>& script, int errorAtEnd = 0,
                         bool characterDevice = false)
      : EnvWrapper(testing::realSystem()),
        script_(script.begin(), script.end()),
        errorAtEnd_(errorAtEnd),
        characterDevice_(characterDevice) {}

  int reads() const { return reads_; }
  const std::vector<int>& waits() const { return waits_; }

  os::FileIo& standard(os::Standard which) override {
    EXPECT_EQ(which, os::kStandardInput);
    return input_;
  }

  // The end of the input and a failing read do not keep a reader waiting; a pause does.
  bool waitReadable(os::Standard file, int timeoutMs) override {
    EXPECT_EQ(file, os::kStandardInput);
    // Nothing sleeps here; the timeout is only noted for the tests. A pause makes the wait fail
    // but stays in the script until a read passes it.
    waits_.push_back(timeoutMs);
    return script_.empty() || !script_.front().empty();
  }

  bool currentDirectoryGone() override { return false; }

 private:
  class Input final : public testing::PipeFile {
   public:
    explicit Input(ScriptedInput& script) : script_(script) {}
    // Blocks through a pause, as a read does.
    os::Result<std::size_t> read(std::span<unsigned char> into) override {
      return script_.read(into);
    }
    os::Result<std::size_t> write(std::span<const unsigned char> /*bytes*/) override {
      return {0, EBADF};
    }
    os::Result<os::FileStatus> status() override { return {}; }
    bool isCharacterDevice() override { return script_.characterDevice_; }
    int number() const override { return 0; }

   private:
    ScriptedInput& script_;
  };

  // Gives out at most one arrival a call, and only as much as fits: with room for 4 bytes, 12345
  // comes as 1234 and then 5. Dropping the pauses in front stands for blocking until the next
  // arrival.
  os::Result<std::size_t> read(std::span<unsigned char> into) {
    ++reads_;
    while (!script_.empty() && script_.front().empty()) script_.pop_front();
    if (script_.empty()) return {0, errorAtEnd_};
    std::string& arrived = script_.front();
    const std::size_t n = std::min(arrived.size(), into.size());
    std::copy_n(arrived.begin(), n, into.begin());
    arrived.erase(0, n);
    // A used-up arrival has to go at once. Left in front as an empty string it would pass for a
    // pause, and waitReadable() would report that nothing is waiting.
    if (arrived.empty()) script_.pop_front();
    return {n};
  }

  Input input_{*this};
  std::deque<std::string> script_;
  int errorAtEnd_;
  bool characterDevice_;
  int reads_ = 0;
  std::vector<int> waits_;
};

// Every byte of `text` as a character, then the actions.
std::vector<Key> keys(std::string_view text, std::initializer_list<KeyAction> then = {}) {
  std::vector<Key> all;
  for (char c : text) all.push_back({KeyAction::Character, static_cast<unsigned char>(c)});
  for (KeyAction action : then) all.push_back({action});
  return all;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr KeyAction kEnter = KeyAction::Enter;

// The keys of the next batch; none when it brought none.
std::vector<Key> nextKeys(ConsoleInput& input) {
  // Copies the batch without consuming it; that is left to the caller. Why an input ended is lost
  // here, so tests of the end look at the KeyBatch itself.
  const KeyBatch batch = input.nextKeys();
  return {batch.keys.begin(), batch.keys.end()};
}

// The batches an input gives until it ends, each used up whole.
std::vector<std::vector<Key>> allBatches(ConsoleInput& input) {
  std::vector<std::vector<Key>> batches;
  for (;;) {
    const KeyBatch batch = input.nextKeys();
    if (batch.end != KeyBatch::End::Keys) return batches;
    batches.emplace_back(batch.keys.begin(), batch.keys.end());
    // Without this the same keys would come back on each turn and the loop would never end.
    input.consume(batch.keys.size());
  }
}

TEST(ConsoleInputKeyboard, EachArrivalIsABatchOfItsOwn) {
  ScriptedInput env({"12\r", "3", kPause, "45"});
  ConsoleInput input(env, true);
  EXPECT_EQ(nextKeys(input), keys("12", {kEnter}));
  EXPECT_EQ(env.reads(), 1) << "read ahead of what had arrived";
  input.consume(3);
  EXPECT_EQ(nextKeys(input), keys("3"));
  input.consume(1);
  EXPECT_EQ(nextKeys(input), keys("45"));
  EXPECT_TRUE(env.waits().empty()) << "waited with no escape sequence begun";
}

// An unfinished sequence makes the input wait, once for each further piece: Esc, then [, then 2~
// takes two waits and gives one key. Keys in front of it are held too, so 1 Esc [ followed by C2
// gives the single batch 1, Right, 2. When a pause makes the wait fail, a lone Esc becomes Erase
// and a longer beginning Bell, and what comes later counts as ordinary characters.
TEST(ConsoleInputKeyboard, ASplitEscapeSequenceIsJoinedWhenTheRestComesInTime) {
  const struct {
    const char* name;
    std::vector<std::string> script;
    std::vector<std::vector<Key>> batches;
    int waits;  // for the rest of a sequence
  } cases[] = {
      {"rest in time", {"\x1b", "[D"}, {keys("", {KeyAction::Left})}, 1},
      {"rest in two pieces", {"\x1b", "[", "2~"}, {keys("", {KeyAction::ToggleInsert})}, 2},
      {"keys behind the sequence",
       {"1\x1b[", "C2"},
       {keys("1", {KeyAction::Right}) + keys("2")},
       1},
      {"lone Esc", {"\x1b", kPause, "[D"}, {keys("", {KeyAction::Erase}), keys("[D")}, 1},
      {"incomplete sequence", {"\x1b[2", kPause, "~"}, {keys("", {KeyAction::Bell}), keys("~")}, 1},
      {"Esc at the end of the input", {"\x1b"}, {keys("", {KeyAction::Erase})}, 1},
  };
  for (const auto& c : cases) {
    ScriptedInput env(c.script);
    ConsoleInput input(env, true);
    EXPECT_EQ(allBatches(input), c.batches) << c.name;
    EXPECT_EQ(env.waits(), std::vector<int>(c.waits, kEscapeWaitMs)) << c.name;
  }
}

// Unlike at the keyboard, the cuts between arrivals leave no trace: 12, 34 and 5 with a CR make
// one batch of six keys. A pause does part two batches.
TEST(ConsoleInputRedirected, WhatIsAlreadyWaitingIsOneBatchHoweverTheReadsCutIt) {
  const struct {
    const char* name;
    std::vector<std::string> script;
    std::vector<std::vector<Key>> batches;
  } cases[] = {
      {"one arrival", {"123\r"}, {keys("123", {kEnter})}},
      {"one byte at a time", {"1", "2", "3", "\r"}, {keys("123", {kEnter})}},
      {"cut anywhere", {"12", "34", "5\r"}, {keys("12345", {kEnter})}},
      {"what comes later is a batch of its own",
       {"12", kPause, "3\r"},
       {keys("12"), keys("3", {kEnter})}},
      {"more than one read holds",
       {std::string(10000, '7') + "\r"},
       {keys(std::string(10000, '7'), {kEnter})}},
  };
  for (const auto& c : cases) {
    ScriptedInput env(c.script);
    ConsoleInput input(env, false);
    EXPECT_EQ(allBatches(input), c.batches) << c.name;
  }
}

TEST(ConsoleInputRedirected, AHugeInputComesInPiecesAndLosesNothing) {
  const std::string all = std::string(200000, '7') + "\r";
  ScriptedInput env({all});
  ConsoleInput input(env, false);
  const std::vector<std::vector<Key>> batches = allBatches(input);
  EXPECT_GT(batches.size(), 1u);
  std::vector<Key> joined;
  for (const auto& batch : batches) joined.insert(joined.end(), batch.begin(), batch.end());
  EXPECT_TRUE(joined == keys(std::string(200000, '7'), {kEnter}));
}

TEST(ConsoleInput, ConsumedKeysGoAndTheRestStayForTheNextAnswer) {
  for (bool keyboard : {true, false}) {
    ScriptedInput env({"5\r7\r"});
    ConsoleInput input(env, keyboard);
    EXPECT_EQ(nextKeys(input), keys("5", {kEnter}) + keys("7", {kEnter}));
    // Four keys are held here. Using none leaves all four; using two leaves 7 and Enter, which
    // must come from what is held, so the read count has to stand still.
    input.consume(0);
    EXPECT_EQ(input.nextKeys().keys.size(), 4u) << "nothing used, nothing gone";
    input.consume(2);
    const int reads = env.reads();
    EXPECT_EQ(nextKeys(input), keys("7", {kEnter})) << keyboard;
    EXPECT_EQ(env.reads(), reads) << "read again with keys left over";
    input.consume(2);
    EXPECT_EQ(input.nextKeys().end, KeyBatch::End::InputEnded) << keyboard;
  }
}

TEST(ConsoleInput, TheEndOfTheInputIsAnEmptyBatchForGood) {
  for (bool keyboard : {true, false}) {
    ScriptedInput env({"12"});
    ConsoleInput input(env, keyboard);
    EXPECT_EQ(nextKeys(input), keys("12")) << keyboard;
    input.consume(2);
    const KeyBatch ended = input.nextKeys();
    EXPECT_EQ(ended.end, KeyBatch::End::InputEnded) << keyboard;
    EXPECT_TRUE(ended.keys.empty()) << keyboard;
    EXPECT_EQ(ended.failure, RuntimeError::InputPastEndOfFile) << keyboard;
    const int reads = env.reads();
    EXPECT_EQ(input.nextKeys().end, KeyBatch::End::InputEnded) << keyboard;
    EXPECT_EQ(env.reads(), reads) << "read again after the end";
  }
}

// EBADF is the case where characterDevice decides: DeviceIOError on a terminal,
// PathFileAccessError on a file. EIO gives DeviceIOError on both.
TEST(ConsoleInput, AFailingReadEndsTheInputWithItsNumber) {
  const struct {
    int error;
    bool characterDevice;
    RuntimeError number;
  } cases[] = {
      {EIO, true, RuntimeError::DeviceIOError},
      {EIO, false, RuntimeError::DeviceIOError},
      {EBADF, true, RuntimeError::DeviceIOError},
      {EBADF, false, RuntimeError::PathFileAccessError},
      {EAGAIN, false, RuntimeError::PermissionDenied},
  };
  for (const auto& c : cases) {
    for (bool keyboard : {true, false}) {
      ScriptedInput env({"1"}, c.error, c.characterDevice);
      ConsoleInput input(env, keyboard);
      // The script's end counts as readable, so an input that reads on may meet the failure while
      // it still holds the 1. The key has to come out first, and the failure on the next call.
      EXPECT_EQ(nextKeys(input), keys("1")) << "what came before the failure comes first";
      input.consume(1);
      const KeyBatch failed = input.nextKeys();
      EXPECT_EQ(failed.end, KeyBatch::End::Failed);
      EXPECT_TRUE(failed.keys.empty());
      EXPECT_EQ(failed.failure, c.number)
          << "errno " << c.error << (c.characterDevice ? " on a terminal" : " on a file");
      const int reads = env.reads();
      EXPECT_EQ(input.nextKeys().end, KeyBatch::End::Failed);
      EXPECT_EQ(env.reads(), reads) << "read again after a failure";
    }
  }
}

// The erase character and a lone LF mean what they mean only at the keyboard.
TEST(ConsoleInput, TheSourceDecidesWhatAByteMeans) {
  ScriptedInput atKeyboard({"\x7f\n"});
  // The third argument is the erase character, 127 being the 0x7f in the script. Given with a
  // redirected source as well, it changes nothing there.
  ConsoleInput keyboard(atKeyboard, true, 127);
  EXPECT_EQ(nextKeys(keyboard), keys("", {KeyAction::Backspace, KeyAction::LineFeed}));
  ScriptedInput fromFile({"\x7f\n"});
  ConsoleInput redirected(fromFile, false, 127);
  EXPECT_EQ(nextKeys(redirected), keys("\x7f", {kEnter}));
}

// Only the bytes that were waiting when raw mode was taken went through the terminal's own line
// editing; the count follows them across reads and stops at the first byte typed later.
TEST(ConsoleInput, TypeAheadUnderTheTerminalsLineEditingEndsAnswersWithItsLineFeeds) {
  ScriptedInput atKeyboard({"5\n8", "2\n"});
  ConsoleInput keyboard(atKeyboard, true);
  // Four bytes count as typed ahead: 5, LF and 8 from the first read and 2 from the second. The
  // first LF falls within the count and gives Enter; the last one is the fifth byte and gives
  // LineFeed.
  keyboard.typedAheadCooked(4);
  EXPECT_EQ(nextKeys(keyboard), keys("5", {kEnter}) + keys("8"));
  keyboard.consume(3);
  EXPECT_EQ(nextKeys(keyboard), keys("2", {KeyAction::LineFeed}));
}

}  // namespace
}  // namespace tonerom
