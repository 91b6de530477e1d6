// --prepare's decoding in its child, through the built binary: a decoder that crashes, reaches
// for the system or never returns, and a module that hands back what it should not, each end
// with one line and status 1; working.wav stays as it was, and no temporary and no child stay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"
#include "support/sanitizers.h"
#include "support/sound.h"
#include "support/temp_dir.h"

namespace tonerom::testing {
namespace {

namespace fs = std::filesystem;

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold blanks, the last ')' ends it.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || line.size() < close + 5) continue;
    if (std::strtol(line.c_str() + close + 4, nullptr, 10) == parent) {
      children.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return children;
}

// Gone, or a zombie that only its new parent has left to reap.
bool ended(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && line.find_first_of("ZX", close) == close + 2;
}

// Until `done` holds, looking every 10 ms for at most a minute: the wait ends as soon as it
// holds, so a loaded machine makes it longer, never wrong.
template <class Done>
bool eventually(Done done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class DecoderChild : public SoundSourceTest {
 protected:
  // Not a plain WAV file: the sound file library reads it, whose calls the shim takes over.
  DecoderChild()
      : SoundSourceTest("song.aiff", "-n -r 22050 -b 16 -c 2 @ synth 1 sine 440 vol 0.5") {}

  RunResult run(RunOptions options) const {
    options.arguments = {"--prepare", source_, "--force"};
    return runTonerom(dir_.path(), options);
  }

  // The old file as it was, nothing beside it.
  void expectNothingChanged() const {
    EXPECT_EQ(dir_.read("working.wav"), "old bytes");
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"working.wav"});
  }

  std::string failed(const std::string& how) const {
    return "tonerom: " + source_ + ": the decoder failed (" + how + "); nothing was changed\n";
  }
};

// Each misbehaviour ends the child alone; the tool says how, and changes nothing.
TEST_F(DecoderChild, AMisbehavingDecoderEndsItsChildNotTheTool) {
  struct Case {
    const char* behaviour = nullptr;
    const char* how = nullptr;  // as the child ended
    bool cpuLimit = false;
  };
  const Case cases[] = {
      {"crash", "Segmentation fault"},
      {"socket", "Bad system call"},
      {"exec", "Bad system call"},
      {"fork", "Bad system call"},
      {"kill", "Bad system call"},
      {"memory", "Aborted"},
      {"spin", "CPU time limit exceeded", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    // Without the limit on address space the sanitized build would take all the memory there is.
    if (kSanitized && std::string(c.behaviour) == "memory") continue;
    dir_.write("working.wav", "old bytes");
    RunOptions options;
    options.environment = {"LD_PRELOAD=" DECODER_SHIM_PATH,
                           "TONEROM_DECODER=" + std::string(c.behaviour),
                           asanOptionsWithShimFirst()};
    // A second of processor time in place of a minute; the tool inherits it too, and needs less.
    if (c.cpuLimit) {
      options.inChild = [] {
        const rlimit limit{1, 2};
        ::setrlimit(RLIMIT_CPU, &limit);
      };
    }
    const RunResult result = run(options);
    EXPECT_EQ(result.exit, (Exit{1, 0})) << result.error;
    EXPECT_EQ(result.output, "");
    // The sanitized child reports a crash its own way, and may meet the filter doing so.
    if (kSanitized) {
      EXPECT_TRUE(result.error.starts_with("tonerom: " + source_ + ": the decoder failed ("))
          << result.error;
    } else {
      EXPECT_EQ(result.error, failed(c.how));
    }
    expectNothingChanged();
    EXPECT_FALSE(fs::exists(dir_ / "stolen"));
  }
}

// The opens the sound file library makes beside its source are refused, not fatal: the decoder
// goes on, and nothing was opened.
TEST_F(DecoderChild, OpensAreRefusedAndTheDecodingGoesOn) {
  RunOptions options;
  options.environment = {"LD_PRELOAD=" DECODER_SHIM_PATH, "TONEROM_DECODER=open",
                         asanOptionsWithShimFirst()};
  const RunResult result = run(options);
  EXPECT_EQ(result.exit, (Exit{0, 0})) << result.error;
  EXPECT_EQ(result.error, "");
  EXPECT_NE(result.output.find("8000 samples"), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(dir_ / "stolen"));
}

// A signal that ends the tool ends the decoder with it: the tool ends by that signal, and no
// decoder is left running on its own.
TEST_F(DecoderChild, ASignalAtTheToolEndsTheDecoderToo) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    dir_.write("working.wav", "old bytes");
    const std::string binary = toneromBinary();
    const std::string preload = "LD_PRELOAD=" DECODER_SHIM_PATH;
    const std::string asan = asanOptionsWithShimFirst();
    const pid_t tool = ::fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {
      if (::chdir(dir_.path().c_str()) != 0) ::_exit(126);
      ::putenv(const_cast<char*>(preload.c_str()));
      ::putenv(const_cast<char*>("TONEROM_DECODER=spin"));
      ::putenv(const_cast<char*>(asan.c_str()));
      // Quiet, and with the signals' own actions, whatever this test process has.
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet < 0 || ::dup2(quiet, 1) < 0 || ::dup2(quiet, 2) < 0) ::_exit(126);
      for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
      ::execl(binary.c_str(), binary.c_str(), "--prepare", source_.c_str(), "--force", nullptr);
      ::_exit(127);
    }
    std::vector<pid_t> decoders;
    EXPECT_TRUE(eventually([&] { return !(decoders = childrenOf(tool)).empty(); }));
    ::kill(tool, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(tool, &status, 0), tool);
    EXPECT_EQ(exitFromWaitStatus(status), (Exit{-1, signal}));
    for (const pid_t decoder : decoders) {
      EXPECT_TRUE(eventually([&] { return ended(decoder); })) << "decoder " << decoder;
    }
    expectNothingChanged();
  }
}

// A WAVE file's header with `dataBytes` of 16-bit samples claimed, of which only the first
// 4 KiB are written: the rest is a hole, as a crafted file would have it. RF64 (which the sound
// file library reads) unless `plain`, a RIFF file (which the module's own reader takes).
void writeSparseWave(const fs::path& path, std::uint16_t channels, std::uint32_t rate,
                     std::uint64_t dataBytes, bool plain) {
  std::string header;
  const auto put = [&header](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) header.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  const std::uint32_t blockAlign = channels * 2U;
  if (plain) {
    header += "RIFF";
    put(4 + 24 + 8 + dataBytes, 4);
    header += "WAVE";
  } else {
    header += "RF64";
    put(0xFFFFFFFF, 4);
    header += "WAVEds64";
    put(28, 4);
    put(4 + 36 + 24 + 8 + dataBytes, 8);
    put(dataBytes, 8);
    put(dataBytes / blockAlign, 8);
    put(0, 4);
  }
  header += "fmt ";
  put(16, 4);
  put(1, 2);
  put(channels, 2);
  put(rate, 4);
  put(static_cast<std::uint64_t>(rate) * blockAlign, 4);
  put(blockAlign, 2);
  put(16, 2);
  header += "data";
  put(plain ? dataBytes : 0xFFFFFFFF, 4);
  const std::size_t headerBytes = header.size();
  header.resize(4096, '\0');
  writeFile(path, header);
  fs::resize_file(path, headerBytes + dataBytes);
}

// What a source's header claims is held to the bounds before a byte of its data is decoded:
// more than 256 channels, 768000 Hz or 2^31 input samples is refused at once, with figures. A
// real source near the bounds still works.
TEST_F(DecoderChild, ASourceBeyondTheBoundsIsRefusedFromItsHeader) {
  struct Case {
    const char* name;
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint64_t dataBytes;
    std::vector<std::string> arguments;
    const char* refused;  // the figures, or null where it works
    bool plain = false;
  };
  const std::uint64_t huge = std::uint64_t{1} << 40;
  const Case cases[] = {
      {"1024 channels at 1.536 MHz", 1024, 1536000, huge, {}, "1024 channels at 1536000 Hz"},
      {"257 channels", 257, 8000, 4096, {}, "257 channels at 8000 Hz"},
      {"one channel at 768001 Hz", 1, 768001, 4096, {}, "1 channel at 768001 Hz"},
      {"256 channels at 96 kHz read at 1000 Hz",
       256,
       96000,
       huge,
       {"--rate", "1000"},
       "256 channels at 96000 Hz"},
      {"256 channels at 96 kHz, the whole length for --rate fill",
       256,
       96000,
       huge,
       {"--rate", "fill"},
       "256 channels at 96000 Hz"},
      {"8 channels at 192 kHz, 20 s", 8, 192000, std::uint64_t{8} * 2 * 192000 * 20, {}, nullptr},
      {"2 channels at 768 kHz, 2 s", 2, 768000, std::uint64_t{2} * 2 * 768000 * 2, {}, nullptr},
      {"a plain WAV file of 1024 channels at 1.536 MHz",
       1024,
       1536000,
       0xFFFF0000U,
       {},
       "1024 channels at 1536000 Hz",
       true},
      {"a plain WAV file at 768001 Hz", 2, 768001, 4096, {}, "2 channels at 768001 Hz", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("working.wav", "old bytes");
    const fs::path source = sources_ / "claims.wav";
    writeSparseWave(source, c.channels, c.rate, c.dataBytes, c.plain);
    RunOptions options;
    options.arguments = {"--prepare", source.string(), "--force"};
    options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = runTonerom(dir_.path(), options);
    if (c.refused == nullptr) {
      EXPECT_EQ(result.exit, (Exit{0, 0})) << result.error;
      EXPECT_EQ(result.error, "");
      continue;
    }
    EXPECT_EQ(result.exit, (Exit{1, 0}));
    EXPECT_EQ(result.error, "tonerom: " + source.string() + ": " + c.refused +
                                ": more than a sound board's source needs; nothing was changed\n");
    expectNothingChanged();
  }
  // Real sound at the edge a board's source may reach: 20 s of 8-channel 24-bit FLAC at 192 kHz.
  const std::string flac = (sources_ / "many.flac").string();
  ASSERT_TRUE(runSox("-n -r 192000 -b 24 -c 8 " + flac + " synth 20 pluck C3 vol 0.5"));
  RunOptions options;
  options.arguments = {"--prepare", flac, "--force"};
  const RunResult result = runTonerom(dir_.path(), options);
  EXPECT_EQ(result.exit, (Exit{0, 0})) << result.error;
  EXPECT_NE(result.output.find("8 channels, 192000 Hz, 20.000 s"), std::string::npos)
      << result.output;
}

// A decoder that reads a regular file is held to a wall clock (5 s, and a second more for each
// 100 M input samples), also where it uses no processor time of its own to speak of; a stream's
// writer may be slow, and only the processor time bounds the decoder of one.
TEST_F(DecoderChild, ADecoderThatTakesTooLongIsKilledWithItsWallClock) {
  dir_.write("working.wav", "old bytes");
  RunOptions options;
  options.environment = {"LD_PRELOAD=" DECODER_SHIM_PATH, "TONEROM_DECODER=spin",
                         asanOptionsWithShimFirst()};
  const RunResult result = run(options);
  EXPECT_EQ(result.exit, (Exit{1, 0}));
  EXPECT_EQ(result.error,
            "tonerom: " + source_ + ": the decoder took more than 5 s; nothing was changed\n");
  expectNothingChanged();
  // From a pipe: the processor time, here cut to a second, ends it.
  RunOptions piped = options;
  piped.input = readFile(source_);
  piped.inputAsPipe = true;
  piped.arguments = {"--prepare", "-", "--force"};
  piped.inChild = [] {
    const rlimit limit{1, 2};
    ::setrlimit(RLIMIT_CPU, &limit);
  };
  const RunResult fromPipe = runTonerom(dir_.path(), piped);
  EXPECT_EQ(fromPipe.exit, (Exit{1, 0}));
  EXPECT_EQ(fromPipe.error,
            "tonerom: -: the decoder failed (CPU time limit exceeded); nothing was changed\n");
  expectNothingChanged();
}

// A module that hands back what no module of this tool would is refused before anything of
// it is used.
TEST_F(DecoderChild, AWrongOutcomeIsRefused) {
  TempDir place;
  const fs::path bin = place / "bin";
  fs::create_directory(bin);
  fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  fs::copy_file(toneromBinary(), bin / "tonerom");
  fs::copy_file(WRONG_MODULE_PATH, bin / "prepare.so");
  fs::copy_file(WRONG_MODULE_PATH, bin / "prepare_wav.so");
  struct Case {
    const char* wrong;
    std::string error;
  };
  const std::string mismatch = "tonerom: the sound module does not match this tool\n";
  const Case cases[] = {
      {"samples", mismatch},
      {"rate", mismatch},
      {"channels", mismatch},
      {"full rate", mismatch},
      {"text", mismatch},
      // A name of the module's own that would drive the terminal is no name of its own.
      {"escaped text", mismatch},
      {"reason", mismatch},
      {"unended reason", mismatch},
      // A reason, which may quote the source's bytes, shown as a name that would be.
      {"escaped reason", "tonerom: " + source_ + ": 'bad chunk '$'\\033''[2J'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrong);
    dir_.write("working.wav", "old bytes");
    RunOptions options;
    options.binary = (bin / "tonerom").string();
    options.environment = {"TONEROM_WRONG=" + std::string(c.wrong)};
    const RunResult result = run(options);
    EXPECT_EQ(result.exit, (Exit{1, 0}));
    EXPECT_EQ(result.error, c.error);
    expectNothingChanged();
  }
  // A child that ends before its module returns.
  dir_.write("working.wav", "old bytes");
  RunOptions exits;
  exits.binary = (bin / "tonerom").string();
  exits.environment = {"TONEROM_WRONG=exit"};
  const RunResult result = run(exits);
  EXPECT_EQ(result.exit, (Exit{1, 0}));
  EXPECT_EQ(result.error, failed("it ended before it was done"));
  expectNothingChanged();
  // The same module, every field in range: taken.
  RunOptions right;
  right.binary = (bin / "tonerom").string();
  const RunResult taken = run(right);
  EXPECT_EQ(taken.exit, (Exit{0, 0})) << taken.error;
  EXPECT_EQ(fs::file_size(dir_ / "working.wav"), 44U + 10U);
}

}  // namespace
}  // namespace tonerom::testing
