// Input: one byte choosing the source (bit 0: keyboard, bit 1: erase character 8 instead of 127),
// then reads, each a length byte (bits 0-5: length, bit 6: the keyboard times out after this read)
// followed by that many bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "console/keys.h"
#include "console/line_editor.h"

namespace {

using tonerom::EditEnd;
using tonerom::Key;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void edit(tonerom::LineEditor& editor, std::span<const Key> keys) {
  while (!keys.empty()) {
    const tonerom::EditStep step = tonerom::applyKeys(editor, keys);
    check(step.consumed <= keys.size());
    check(step.bells >= 0);
    check(editor.text.size() <= tonerom::kMaxAnswerLength);
    check(editor.cursor <= editor.text.size());
    if (step.end == EditEnd::None) {
      check(step.consumed == keys.size());
    } else {
      check(step.consumed >= 1);
      check(editor.mode == tonerom::EditMode::Overwrite);
      editor = tonerom::LineEditor{};
    }
    keys = keys.subspan(step.consumed);
  }
}

struct Read {
  std::span<const unsigned char> bytes;
  bool timeout;
};

std::vector<Read> splitReads(std::span<const unsigned char> data) {
  std::vector<Read> reads;
  while (!data.empty()) {
    const unsigned char header = data[0];
    data = data.subspan(1);
    const std::size_t length = std::min<std::size_t>(header & 0x3f, data.size());
    reads.push_back({data.first(length), (header & 0x40) != 0});
    data = data.subspan(length);
  }
  return reads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool keyboard = (data[0] & 1) != 0;
  const unsigned char erase = (data[0] & 2) != 0 ? 8 : 127;
  const std::vector<Read> reads = splitReads(std::span(data + 1, size - 1));

  tonerom::LineEditor editor;
  std::vector<Key> keys;
  if (!keyboard) {
    tonerom::RedirectedKeyDecoder decoder;
    for (const Read& read : reads) {
      keys.clear();
      decoder.feed(read.bytes, keys);
      check(keys.size() == read.bytes.size());
      edit(editor, keys);
    }
    return 0;
  }

  tonerom::KeyboardKeyDecoder decoder(erase);
  std::vector<Key> allSplit;  // without the timeouts, to compare with one read of everything
  tonerom::KeyboardKeyDecoder splitDecoder(erase);
  std::vector<unsigned char> allBytes;
  for (const Read& read : reads) {
    keys.clear();
    decoder.feed(read.bytes, keys);
    if (read.timeout) {
      decoder.flush(keys);
      check(!decoder.pending());
    }
    edit(editor, keys);
    splitDecoder.feed(read.bytes, allSplit);
    allBytes.insert(allBytes.end(), read.bytes.begin(), read.bytes.end());
  }
  splitDecoder.flush(allSplit);

  // Where the reads end must not change the keys.
  tonerom::KeyboardKeyDecoder whole(erase);
  std::vector<Key> allWhole;
  whole.feed(allBytes, allWhole);
  whole.flush(allWhole);
  check(allWhole == allSplit);
  return 0;
}
