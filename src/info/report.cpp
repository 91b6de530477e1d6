#include "info/report.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "runtime/blocks.h"
#include "runtime/directory_names.h"
#include "runtime/sample_file.h"

namespace tonerom {
namespace {

// The run's own figures, in the widths the report counts in.
constexpr std::string_view kFileName = kSampleFileName;
constexpr auto kBlockSize = static_cast<std::uint64_t>(kPositionsPerBlock);
constexpr int kSilence = kFillValue;

constexpr std::size_t kReadPiece = 64 * 1024;
constexpr int kLevels = 8;  // loudness steps above silence

constexpr std::uint16_t kFormatAdpcm = 2;
constexpr std::uint16_t kFormatALaw = 6;
constexpr std::uint16_t kFormatMuLaw = 7;
constexpr std::uint16_t kFormatImaAdpcm = 0x11;

struct Glyphs {
  std::array<std::string_view, kLevels + 1> levels;  // silence first
  std::string_view outside;                          // in the file, outside the sound data
  std::string_view pastEnd;                          // past the end of the file
};

constexpr Glyphs kUtf8Glyphs = {{" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"}, "×", "·"};
constexpr Glyphs kAsciiGlyphs = {{" ", ".", ":", "-", "=", "+", "*", "#", "@"}, "x", "_"};

constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kUndim = "\x1b[22m";
constexpr std::string_view kWarningColor = "\x1b[1;33m";
constexpr std::string_view kReset = "\x1b[0m";

std::string number(std::uint64_t value) {
  return std::to_string(value);
}

// "2.266 s", rounded to the millisecond; empty when the byte rate is unknown. Whole numbers
// only, so that no locale changes the text.
std::string seconds(std::uint64_t bytes, std::uint64_t bytesPerSecond) {
  if (bytesPerSecond == 0) return {};
  // bytes fit a chunk size field (32 bits), so bytes * 1000 cannot overflow.
  const std::uint64_t millis = (bytes * 1000 + bytesPerSecond / 2) / bytesPerSecond;
  std::string fraction = number(millis % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return number(millis / 1000) + "." + fraction + " s";
}

std::string hex16(std::uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x0000";
  for (int i = 5; i >= 2; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return text;
}

std::string formatName(std::uint16_t tag) {
  switch (tag) {
    case kFormatPcm:
      return "PCM";
    case kFormatAdpcm:
      return "ADPCM";
    case kFormatFloat:
      return "IEEE float";
    case kFormatALaw:
      return "A-law";
    case kFormatMuLaw:
      return "mu-law";
    case kFormatImaAdpcm:
      return "IMA ADPCM";
    default:
      return "format tag " + hex16(tag);
  }
}

std::string channelsText(std::uint16_t channels) {
  if (channels == 1) return "mono";
  if (channels == 2) return "stereo";
  return number(channels) + " channels";
}

std::string formatText(const WaveInfo& wave) {
  std::string text = formatName(wave.formatTag);
  if (wave.extensible) text += " (extensible)";
  if (wave.bitsPerSample != 0) {
    text += ", " + number(wave.bitsPerSample) + "-bit";
    if (wave.formatTag == kFormatPcm) text += wave.bitsPerSample <= 8 ? " unsigned" : " signed";
  }
  return text + ", " + channelsText(wave.channels) + ", " + number(wave.sampleRate) + " Hz";
}

// The positions that hold sound, 1-based; `last` < `first` when there are none.
struct Extent {
  std::uint64_t first = 1;
  std::uint64_t last = 0;
  bool empty() const { return last < first; }
  std::uint64_t size() const { return empty() ? 0 : last - first + 1; }
};

// Files of another sound format: a run would convert their bytes, header and all, as they are.
bool isForeign(const WaveInfo& wave) {
  return wave.kind != SoundKind::Unknown && wave.kind != SoundKind::RiffWave;
}

// Where the sound data lies is known: the whole file of plain bytes, the data chunk of a WAVE
// file, or none at all once the whole file was walked for one.
bool soundKnown(const WaveInfo& wave) {
  if (isForeign(wave)) return false;
  return !wave.isWave || wave.hasData || wave.walkEnd == WalkEnd::Whole;
}

Extent soundExtent(std::uint64_t fileSize, const WaveInfo& wave) {
  if (!soundKnown(wave)) return {};
  if (!wave.isWave) return {1, fileSize};
  if (!wave.hasData || wave.dataOffset >= fileSize) return {};
  return {wave.dataOffset + 1,
          wave.dataOffset + std::min(wave.dataPresentSize, fileSize - wave.dataOffset)};
}

// Bytes per second of sound; 0 when unknown. Uncompressed data has whole blocks at the sample
// rate; for compressed data only the fmt chunk's own figure can tell.
std::uint64_t byteRateOf(const WaveInfo& wave) {
  if (!wave.isWave || !wave.hasFormat) return 0;
  switch (wave.formatTag) {
    case kFormatPcm:
    case kFormatFloat:
    case kFormatALaw:
    case kFormatMuLaw:
      return std::uint64_t{wave.sampleRate} * wave.blockAlign;
    default:
      return wave.bytesPerSecond;
  }
}

// Splits `text` at blanks into lines of at most kReportColumns, the first one begun by `lead`,
// the others by `indent` blanks. A word is never split.
void appendWrapped(std::vector<std::string>& lines, std::string_view lead, std::string_view text,
                   std::size_t indent) {
  std::string line(lead);
  std::size_t columns = displayColumns(lead);
  bool bare = true;  // no word on the line yet
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (word.empty()) continue;
    const std::size_t width = displayColumns(word);
    if (!bare && columns + 1 + width > kReportColumns) {
      lines.push_back(std::move(line));
      line.assign(indent, ' ');
      columns = indent;
      bare = true;
    }
    if (!bare) {
      line += ' ';
      ++columns;
    }
    line += word;
    columns += width;
    bare = false;
  }
  lines.push_back(std::move(line));
}

// The set that holds `bytes` whole: the smallest single chip, or the fewest of the largest.
std::string holdingSet(std::uint64_t bytes) {
  constexpr std::uint64_t kLargest = std::uint64_t{1} << 20;
  if (bytes > kLargestSet) {
    return "No set holds it whole: a set holds at most " + setSizeText(kLargestSet) + ".";
  }
  const std::string_view largest = epromOfSize(static_cast<std::uint32_t>(kLargest));
  if (bytes > kLargest) {
    return "--chips " + number((bytes + kLargest - 1) / kLargest) + " --chip " +
           std::string(largest) + " hold it whole.";
  }
  const auto chip = std::max<std::uint64_t>(std::bit_ceil(bytes), kBlockSize);
  return "--chip " + std::string(epromOfSize(static_cast<std::uint32_t>(chip))) +
         " holds it whole.";
}

class Report {
 public:
  Report(ByteSource& source, const WaveInfo& wave, ReportStyle style, ChipSet set)
      : positions_(set.bytes()),
        blocks_(set.blocks()),
        source_(source),
        wave_(wave),
        style_(style),
        glyphs_(style.utf8 ? kUtf8Glyphs : kAsciiGlyphs),
        fileSize_(source.size()),
        extent_(soundExtent(fileSize_, wave)),
        byteRate_(byteRateOf(wave)),
        answered_(soundKnown(wave)) {
    kept_ = extent_;
    kept_.last = std::min(kept_.last, positions_);
    if (kept_.first > positions_) kept_ = {};
    // Where the sound is not known, or not 8-bit, the cells show the bytes as they are.
    cellsShowSound_ = answered_ && !(wave.hasFormat && !isEightBitMonoPcm(wave));
    shown_ = answered_ ? kept_ : Extent{1, std::min(fileSize_, positions_)};
  }

  std::string compose() {
    describeFile();
    lines_.emplace_back();
    describeSound();
    lines_.emplace_back();
    suggestAnswers();
    lines_.emplace_back();
    drawOverview();
    std::string text;
    for (const std::string& line : lines_) {
      text += line.substr(0, line.find_last_not_of(' ') + 1);
      text += '\n';
    }
    return text;
  }

 private:
  void paragraph(std::string_view text) { appendWrapped(lines_, {}, text, 0); }

  void warning(std::string_view text) {
    const std::string label = style_.color
                                  ? std::string(kWarningColor) + "Warning:" + std::string(kReset)
                                  : std::string("Warning:");
    appendWrapped(lines_, label + " ", text, 2);
  }

  std::string dim(std::string_view text) const {
    if (!style_.color) return std::string(text);
    return std::string(kDim) + std::string(text) + std::string(kUndim);
  }

  void describeFile() {
    if (fileSize_ == 0) {
      paragraph(std::string(kFileName) + " is empty.");
    } else {
      paragraph(std::string(kFileName) + ": " + number(fileSize_) + " bytes.");
    }
    std::string text = "The run converts positions 1 to " + number(positions_);
    if (fileSize_ < positions_) {
      text += fileSize_ == 0
                  ? "; all of them lie"
                  : "; positions " + number(fileSize_ + 1) + " to " + number(positions_) + " lie";
      text +=
          " past the end of the file and read as 0, which is not 128, the silence level of 8-bit "
          "samples.";
      if (answered_) text += " The answers below make them 128.";
    } else if (fileSize_ == positions_) {
      text += ", the whole file.";
    } else {
      text += "; the " + number(fileSize_ - positions_) + " bytes past position " +
              number(positions_) + " are never converted. " + holdingSet(fileSize_);
    }
    paragraph(text);
  }

  // tonerom --prepare makes a usable working.wav of any sound file, this one included: it reads
  // the whole source before it replaces the file, so no other name is needed, and none that
  // might already be taken is offered.
  void advisePrepare() {
    paragraph(
        "tonerom --prepare FILE writes working.wav as 8-bit unsigned mono from a sound file. "
        "To convert this one in place:");
    lines_.push_back("  tonerom --prepare working.wav --force");
  }

  void describeForeign() {
    std::string name;
    if (wave_.kind == SoundKind::OtherRiff) {
      const std::string form = "\"" + wave_.riffForm + "\"";
      name = wave_.riffVariant        ? "A RIFF variant (" + form + ")"
             : wave_.riffForm.empty() ? std::string("A RIFF file whose form is not WAVE")
                                      : "A RIFF file of form " + form + ", not WAVE";
    } else {
      const std::string_view kind = soundKindName(wave_.kind);
      // "an AIFF", "an MP3", "a FLAC": by how the name is said.
      const bool vowel = std::string_view("AEIMO").find(kind.front()) != std::string_view::npos;
      name = std::string(vowel ? "An " : "A ") + std::string(kind) + " file, not RIFF WAVE";
    }
    paragraph(name +
              ": a run converts its bytes as they are, header and all, and they do not play as "
              "the sound.");
    advisePrepare();
  }

  // Where the walk ended without finding a chunk: before which position.
  std::string notFound(std::string_view chunk) const {
    if (wave_.walkEnd == WalkEnd::Stopped) {
      return "no " + std::string(chunk) + " chunk within the first " + number(wave_.walkEndOffset) +
             " bytes; the walk stopped there";
    }
    return "no " + std::string(chunk) + " chunk before position " +
           number(wave_.walkEndOffset + 1) + ", where the walk met bytes that are no chunk header";
  }

  void describeSound() {
    if (isForeign(wave_)) {
      describeForeign();
      return;
    }
    if (!wave_.isWave) {
      std::string text = "No RIFF WAVE header";
      for (const std::string& problem : wave_.problems) text += " (" + problem + ")";
      if (fileSize_ == 0) {
        text += ".";
      } else {
        text += ": every byte of the file counts as sound data, positions 1 to " +
                number(fileSize_) + ".";
      }
      paragraph(text);
      return;
    }
    const bool walkedWhole = wave_.walkEnd == WalkEnd::Whole;
    std::string format = "RIFF WAVE: ";
    if (wave_.hasFormat) {
      format += formatText(wave_);
    } else {
      format += walkedWhole ? "format unknown, no usable fmt chunk"
                            : "format unknown, " + notFound("fmt");
    }
    paragraph(format);
    std::string data = "Sound data: ";
    if (!wave_.hasData) {
      data += walkedWhole ? "none, no data chunk" : "not found, " + notFound("data");
    } else if (extent_.empty()) {
      data += "none, the data chunk holds no bytes";
    } else {
      data += "positions " + number(extent_.first) + " to " + number(extent_.last) + " (" +
              number(extent_.size()) + " bytes";
      const std::string duration = seconds(extent_.size(), byteRate_);
      data += duration.empty() ? ", duration unknown)" : ", " + duration + ")";
    }
    paragraph(data);

    if (wave_.hasFormat && !isEightBitMonoPcm(wave_)) {
      warning(
          "the data is not 8-bit unsigned mono PCM. Its bytes are converted as they are and will "
          "not play as intended.");
      advisePrepare();
    }
    if (!extent_.empty() && extent_.first > positions_) {
      warning("the sound data starts at position " + number(extent_.first) + ", past " +
              number(positions_) + ": the run converts none of it.");
    } else if (extent_.last > positions_) {
      const std::uint64_t cut = extent_.last - positions_;
      const std::string duration = seconds(cut, byteRate_);
      warning("the sound data runs past position " + number(positions_) +
              ": the run cuts its last " + number(cut) + " bytes" +
              (duration.empty() ? "" : " (" + duration + ")") + ".");
    }
    if (!wave_.problems.empty()) {
      warning("the header is damaged or truncated:");
      for (const std::string& problem : wave_.problems) appendWrapped(lines_, "  - ", problem, 4);
    }
  }

  void suggestAnswers() {
    if (!answered_) {
      // Answers that keep nothing would make the sound 128 wherever it lies.
      paragraph(isForeign(wave_)
                    ? "No answers keep its sound: it has to be prepared first (above)."
                    : "No answers to suggest: where the sound data lies is not known.");
      return;
    }
    if (!kept_.empty()) {
      paragraph("Answers that keep exactly the sound data (every other position becomes 128):");
    } else {
      std::string reason;
      if (fileSize_ == 0) {
        reason = "the file is empty";
      } else if (!wave_.hasData) {
        reason = "the file has no data chunk";
      } else if (extent_.empty()) {
        reason = "the data chunk holds no bytes";
      } else {
        reason = "the sound data starts past position " + number(positions_);
      }
      paragraph("Nothing to keep: " + reason +
                ". These answers keep no position, so every byte of the listings is 128:");
    }
    lines_.push_back("  low = " + number(kept_.first));
    lines_.push_back("  high = " + number(kept_.last));
  }

  struct Cell {
    int peak = -1;  // distance from silence; -1 while no sound byte of the cell was read
  };

  static std::uint64_t cellStart(int block, int cell) {
    const std::uint64_t within =
        (std::uint64_t(cell) * kBlockSize + kOverviewCells - 1) / kOverviewCells;
    return std::uint64_t(block) * kBlockSize + within;
  }

  // The offset just past cell `index` of all the cells, counted over the blocks.
  static std::uint64_t cellEnd(std::size_t index) {
    const auto next = static_cast<int>(index + 1);
    return next % kOverviewCells == 0 ? std::uint64_t(next / kOverviewCells) * kBlockSize
                                      : cellStart(next / kOverviewCells, next % kOverviewCells);
  }

  static std::size_t cellOf(std::uint64_t offset) {
    return static_cast<std::size_t>(offset / kBlockSize * kOverviewCells +
                                    offset % kBlockSize * kOverviewCells / kBlockSize);
  }

  // Reads the shown positions in large pieces; returns the offset up to which the file was read,
  // short of the kept end only when reading failed.
  std::uint64_t measure(std::span<Cell> cells) {
    const std::uint64_t readable = std::min(fileSize_, positions_);
    if (shown_.empty()) return readable;
    const std::uint64_t begin = shown_.first - 1;
    const std::uint64_t end = std::min(shown_.last, readable);
    std::vector<unsigned char> piece(static_cast<std::size_t>(
        std::min<std::uint64_t>(kReadPiece, end > begin ? end - begin : 0)));
    for (std::uint64_t start = begin; start < end;) {
      const auto want =
          static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), end - start));
      const std::size_t got = std::min(source_.readAt(start, std::span(piece).first(want)), want);
      // A cell at a time, so that the inner loop is a plain maximum over bytes.
      const unsigned char* byte = piece.data();
      for (std::uint64_t offset = start; offset < start + got;) {
        const std::size_t index = cellOf(offset);
        const std::uint64_t stop = std::min(cellEnd(index), start + got);
        int peak = cells[index].peak;
        for (; offset < stop; ++offset, ++byte) peak = std::max(peak, std::abs(*byte - kSilence));
        cells[index].peak = peak;
      }
      if (got < want) return start + got;
      start += want;
    }
    return readable;
  }

  void drawOverview() {
    std::vector<Cell> cells(static_cast<std::size_t>(blocks_) * kOverviewCells);
    const std::uint64_t readable = std::min(fileSize_, positions_);
    const std::uint64_t readEnd = measure(cells);
    paragraph(legend());
    for (int block = 0; block < blocks_; ++block) {
      lines_.push_back(rowLabel(block) + "|" + rowCells(block, cells, readEnd) + "|");
    }
    if (readEnd < readable) {
      paragraph("Reading the file failed at position " + number(readEnd + 1) +
                "; the overview shows the rest as past the end.");
    }
  }

  std::string legend() const {
    std::string levels;
    for (int level = 1; level <= kLevels; ++level) levels += glyphs_.levels[level];
    std::string text =
        std::string(cellsShowSound_ ? "Loudness" : "Bytes") + " along each block, in " +
        number(kOverviewCells) + " cells of about " +
        number((kBlockSize + kOverviewCells / 2) / kOverviewCells) +
        " positions: the peak distance of the bytes from 128, a blank for none and " + levels +
        " up to 128; ";
    if (answered_) {
      text += dim(glyphs_.outside) + " marks positions outside the sound data, " +
              dim(glyphs_.pastEnd) + " positions past the end of the file.";
    } else {
      text += dim(glyphs_.pastEnd) + " marks positions past the end of the file.";
    }
    if (!cellsShowSound_) {
      text += " The cells show bytes, not the sound: ";
      text += isForeign(wave_) ? "the file's bytes are not 8-bit samples."
              : answered_      ? "the data is not 8-bit unsigned mono."
                               : "where the sound data lies is not known.";
    }
    return text;
  }

  // "16  blck_F.asm 122881-131072 ": the row's number, the listing and its positions, in
  // columns as wide as the last row's, and without the number where the row would not fit.
  std::string rowLabel(int block) const {
    const auto range = [](int of) {
      return number(std::uint64_t(of) * kBlockSize + 1) + "-" +
             number(std::uint64_t(of + 1) * kBlockSize);
    };
    const std::size_t numberWidth =
        std::max<std::size_t>(2, number(static_cast<std::uint64_t>(blocks_)).size());
    const std::size_t nameWidth = std::max<std::size_t>(10, blockListingName(blocks_ - 1).size());
    const std::size_t positionsWidth = std::max<std::size_t>(13, range(blocks_ - 1).size());
    const bool numbered =
        numberWidth + 2 + nameWidth + 1 + positionsWidth + 1 + kOverviewCells + 2 <= kReportColumns;
    std::string label;
    if (numbered) {
      label = number(static_cast<std::uint64_t>(block) + 1);
      label.insert(0, numberWidth - label.size(), ' ');
      label += "  ";
    }
    std::string name = blockListingName(block);
    name.resize(nameWidth, ' ');
    std::string positions = range(block);
    positions.insert(0, positionsWidth - positions.size(), ' ');
    return label + name + " " + positions + " ";
  }

  std::string rowCells(int block, std::span<const Cell> cells, std::uint64_t readEnd) const {
    std::string text;
    bool dimmed = false;
    for (int cell = 0; cell < kOverviewCells; ++cell) {
      const Cell& c =
          cells[static_cast<std::size_t>(block) * kOverviewCells + static_cast<std::size_t>(cell)];
      std::string_view glyph;
      bool mark = true;
      if (c.peak >= 0) {
        glyph =
            glyphs_.levels[static_cast<std::size_t>((c.peak * kLevels + kSilence - 1) / kSilence)];
        mark = false;
      } else if (cellStart(block, cell) < readEnd) {
        glyph = glyphs_.outside;
      } else {
        glyph = glyphs_.pastEnd;
      }
      if (style_.color && mark != dimmed) {
        text += mark ? kDim : kUndim;
        dimmed = mark;
      }
      text += glyph;
    }
    if (dimmed) text += kUndim;
    return text;
  }

  const std::uint64_t positions_;  // the run's, as the set has them
  const int blocks_;               // the run's listings
  ByteSource& source_;
  const WaveInfo& wave_;
  const ReportStyle style_;
  const Glyphs& glyphs_;
  const std::uint64_t fileSize_;
  const Extent extent_;  // the sound data in the file
  const std::uint64_t byteRate_;
  const bool answered_;         // where the sound lies is known, and answers can keep it
  Extent kept_;                 // the part of the sound data that the run converts
  Extent shown_;                // the positions whose bytes the cells show
  bool cellsShowSound_ = true;  // 8-bit unsigned samples, so that a byte's distance is loudness
  std::vector<std::string> lines_;
};

}  // namespace

std::size_t displayColumns(std::string_view line) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
      // A control sequence ends with its final byte, 0x40 to 0x7E.
      i += 2;
      while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7E)) ++i;
      continue;
    }
    if ((byte & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

std::string composeInfoReport(ByteSource& source, const WaveInfo& wave, ReportStyle style,
                              ChipSet set) {
  return Report(source, wave, style, set).compose();
}

}  // namespace tonerom
