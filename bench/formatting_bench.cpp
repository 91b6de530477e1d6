// The two hot pure pieces of a run: one DB line, and one typed answer.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "console/answer.h"
#include "conversion/listing.h"

namespace {

// Widest fields and a long address: the line a listing holds most of.
constexpr std::array<std::uint8_t, tonerom::kValuesPerLine> kWide = {
    255, 128, 7, 99, 100, 0, 201, 13, 250, 64, 1, 180, 222, 33, 145, 9};
constexpr std::array<std::uint8_t, tonerom::kValuesPerLine> kFill = {
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};

void BM_formatDbLine(benchmark::State& state) {
  std::uint32_t address = 0x1FFF0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(address);
    auto text = tonerom::formatDbLine(tonerom::LineValues(kWide), address);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_formatDbLine);

// What the run itself calls: composed in place, no string.
void BM_composeDbLine(benchmark::State& state) {
  std::uint32_t address = 0;
  for (auto _ : state) {
    auto line = tonerom::composeDbLine(tonerom::LineValues(kFill), address);
    benchmark::DoNotOptimize(line);
    address = (address + tonerom::kValuesPerLine) & 0x1FFFF;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_composeDbLine);

// A whole listing's worth of lines, as one block of a run formats them.
void BM_composeBlock(benchmark::State& state) {
  for (auto _ : state) {
    for (std::uint32_t line = 0; line < tonerom::kLinesPerBlock; ++line) {
      auto text = tonerom::composeDbLine(tonerom::LineValues(kWide), line * 16);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * tonerom::kLinesPerBlock);
}
BENCHMARK(BM_composeBlock);

void BM_convertAnswer(benchmark::State& state, std::string_view answer) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(answer);
    auto converted = tonerom::convertAnswer(answer);
    benchmark::DoNotOptimize(converted);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_convertAnswer, small, std::string_view("5"));
BENCHMARK_CAPTURE(BM_convertAnswer, window_end, std::string_view("120000"));
BENCHMARK_CAPTURE(BM_convertAnswer, exponent, std::string_view("-2.5e3"));
BENCHMARK_CAPTURE(BM_convertAnswer, hex, std::string_view("&HFFFF"));
BENCHMARK_CAPTURE(BM_convertAnswer, blanks_mark, std::string_view("1 000 000.25#"));

}  // namespace

BENCHMARK_MAIN();
