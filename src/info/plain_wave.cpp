#include "info/plain_wave.h"

#include "info/file_bytes.h"

namespace tonerom {
namespace {

constexpr unsigned kMostChannels = 1024;

}  // namespace

bool isPlainWave(const WaveInfo& wave) {
  // The sound file library reads every chunk, and some it refuses: a file with none but these
  // two, of the usual fmt sizes, is read alike by both.
  if (!wave.isWave || wave.walkEnd != WalkEnd::Whole || wave.readFailed || !wave.hasFormat ||
      !wave.hasData || wave.repeatedChunk || wave.otherChunks ||
      wave.formatOffset > wave.dataOffset ||
      (wave.formatSize != 16 && wave.formatSize != 18 && wave.formatSize != 40)) {
    return false;
  }
  const unsigned bits = wave.bitsPerSample;
  const bool encoding =
      (wave.formatTag == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
      (wave.formatTag == kFormatFloat && (bits == 32 || bits == 64));
  return encoding && wave.channels >= 1 && wave.channels <= kMostChannels && wave.sampleRate >= 1 &&
         wave.sampleRate <= 0x7FFFFFFFU && wave.blockAlign == wave.channels * (bits / 8) &&
         wave.dataPresentSize >= wave.blockAlign;
}

bool isPlainWaveFile(os::FileIo& source) {
  const auto found = source.status();
  if (!found.ok() || found.value.kind != os::FileStatus::Kind::Regular) return false;
  FileBytes bytes(source, static_cast<std::uint64_t>(found.value.size));
  return isPlainWave(readWaveHeader(bytes));
}

}  // namespace tonerom
