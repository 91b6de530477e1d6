#include "info/command.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <string>
#include <string_view>

#include "app/ending.h"
#include "app/options.h"
#include "console/editing_screen.h"
#include "console/screen.h"
#include "info/report.h"
#include "info/wave_header.h"
#include "runtime/sample_file.h"

namespace tonerom {
namespace {

// The open input through the system layer; a short count only where a read failed.
class FileByteSource final : public ByteSource {
 public:
  FileByteSource(os::Env& env, int fd, std::uint64_t size) : env_(env), fd_(fd), size_(size) {}

  std::uint64_t size() const override { return size_; }

  std::size_t readAt(std::uint64_t offset, std::span<unsigned char> into) override {
    std::size_t filled = 0;
    while (filled < into.size()) {
      auto got = env_.readAt(fd_, into.subspan(filled), static_cast<std::int64_t>(offset + filled));
      if (!got.ok() || got.value == 0) break;
      filled += got.value;
    }
    return filled;
  }

 private:
  os::Env& env_;
  int fd_;
  std::uint64_t size_;
};

int complain(os::Env& env, const std::string& what) {
  (void)writeAll(env, os::kStandardError, "tonerom: " + what + "\n");
  return kExitFailure;
}

std::string reasonFor(int error) {
  switch (error) {
    case ENOENT:
      return "there is none in the current directory (a run would create it empty)";
    case EACCES:
    case EPERM:
      return "it may not be read";
    default:
      return std::strerror(error);
  }
}

// The locale only decides which characters draw the overview; the run itself never sees one.
ReportStyle styleForStandardOutput(os::Env& env) {
  ReportStyle style;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    style.utf8 = std::string_view(nl_langinfo(CODESET)) == "UTF-8";
  }
  style.color =
      env.isTerminal(os::kStandardOutput) && screenKindFor(terminalName()) == ScreenKind::Capable;
  return style;
}

}  // namespace

int showInfo(os::Env& env) {
  const std::string name = kSampleFileName;
  auto opened = env.openForReading(kSampleFileName);  // never waits for a FIFO's writer
  if (!opened.ok()) return complain(env, name + ": " + reasonFor(opened.error));
  const int fd = opened.value;
  auto found = env.fileStatus(fd);
  int status = kExitNormal;
  if (!found.ok()) {
    status = complain(env, name + ": " + reasonFor(found.error));
  } else if (found.value.kind != os::FileStatus::Kind::Regular) {
    status = complain(env, name + " is not a regular file; a run reads only the bytes of one");
  } else {
    FileByteSource source(env, fd, static_cast<std::uint64_t>(found.value.size));
    const WaveInfo wave = readWaveHeader(source);
    const std::string report = composeInfoReport(source, wave, styleForStandardOutput(env));
    if (wave.readFailed) {
      status = complain(env, name + ": reading it failed");
    } else if (!writeAll(env, os::kStandardOutput, report)) {
      status = complain(env, "standard output does not take the report");
    }
  }
  (void)env.close(fd);
  return status;
}

}  // namespace tonerom
