// Input: the bytes of a file. They go through the header reader and the report in every style,
// once more followed by zeros past position 131072, so that small inputs also stand for files
// whose sound data the run cuts, and once with reads failing half-way. Every read is held
// against the file's end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "info/report.h"
#include "info/wave_header.h"

namespace {

using tonerom::ByteSource;
using tonerom::ReportStyle;
using tonerom::WaveInfo;

constexpr std::uint64_t kPositions = 131072;
constexpr std::uint64_t kZeroTail = 200000;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// The input, then `tail` zero bytes; reads stop short at `failFrom`.
class CheckedSource final : public ByteSource {
 public:
  CheckedSource(std::span<const unsigned char> bytes, std::uint64_t tail, std::uint64_t failFrom)
      : inner_(bytes), held_(bytes.size()), size_(bytes.size() + tail), failFrom_(failFrom) {}
  std::uint64_t size() const override { return size_; }
  std::size_t readAt(std::uint64_t offset, std::span<unsigned char> into) override {
    check(offset < size_ && into.size() <= size_ - offset);
    ++reads;
    if (offset >= failFrom_) return 0;
    into = into.first(
        static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), failFrom_ - offset)));
    const std::size_t got = offset < held_ ? inner_.readAt(offset, into) : 0;
    std::memset(into.data() + got, 0, into.size() - got);
    return into.size();
  }
  int reads = 0;

 private:
  tonerom::SpanByteSource inner_;
  std::uint64_t held_;
  std::uint64_t size_;
  std::uint64_t failFrom_;
};

// The number after `prompt`, or -1 when the report suggests no answers.
std::int64_t answer(std::string_view text, std::string_view prompt) {
  const std::size_t at = text.find(prompt);
  if (at == std::string_view::npos) return -1;
  std::int64_t value = 0;
  for (std::size_t i = at + prompt.size(); i < text.size() && text[i] != '\n'; ++i) {
    check(text[i] >= '0' && text[i] <= '9');
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

void checkReport(const std::string& text, ReportStyle style) {
  check(!text.empty() && text.back() == '\n');
  int rows = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line(text.data() + start, end - start);
    check(tonerom::displayColumns(line) <= tonerom::kReportColumns);
    check(line.empty() || line.back() != ' ');
    if (line.find(".asm ") != std::string_view::npos) ++rows;
    start = end + 1;
  }
  check(rows == 16);
  for (unsigned char byte : text) {
    check(style.color || byte != 0x1B);
    check(style.utf8 || byte < 0x80);
  }
}

void run(std::span<const unsigned char> bytes, std::uint64_t tail, std::uint64_t failFrom,
         bool everyStyle) {
  CheckedSource source(bytes, tail, failFrom);
  const std::uint64_t size = source.size();
  const WaveInfo wave = tonerom::readWaveHeader(source);
  check(wave.isWave || (!wave.hasFormat && !wave.hasData));
  check(wave.readFailed == (failFrom < size && !wave.problems.empty() &&
                            wave.problems.back().starts_with("reading the file failed")));
  if (wave.hasData) {
    check(wave.dataOffset <= size && wave.dataPresentSize <= size - wave.dataOffset);
    check(wave.dataPresentSize <= wave.dataDeclaredSize);
  }
  const ReportStyle styles[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const ReportStyle style : std::span(styles).first(everyStyle ? 4 : 1)) {
    const int readsBefore = source.reads;
    const std::string text = tonerom::composeInfoReport(source, wave, style);
    check(source.reads - readsBefore <= 3);  // large pieces, never a read per byte
    checkReport(text, style);
    const std::int64_t low = answer(text, "\n  low = ");
    const std::int64_t high = answer(text, "\n  high = ");
    // No answers only where the sound cannot be kept as it is, or where it lies is not known.
    const bool foreign = wave.kind != tonerom::SoundKind::Unknown && !wave.isWave;
    const bool unknown = wave.isWave && !wave.hasData && wave.walkEnd != tonerom::WalkEnd::Whole;
    check((low < 0) == (foreign || unknown) && (low < 0) == (high < 0));
    if (low < 0) continue;
    check(low >= 1 && static_cast<std::uint64_t>(high) <= std::min(size, kPositions));
    if (high >= low && wave.isWave) {
      check(wave.hasData && static_cast<std::uint64_t>(low) > wave.dataOffset &&
            static_cast<std::uint64_t>(high) <= wave.dataOffset + wave.dataPresentSize);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> bytes(data, size);
  run(bytes, 0, UINT64_MAX, true);
  run(bytes, kZeroTail, UINT64_MAX, false);
  run(bytes, 0, size / 2, false);
  return 0;
}
