#include "info/command.h"

#include <cstring>
#include <string>
#include <string_view>

#include "info/file_bytes.h"
#include "info/report.h"
#include "info/wave_header.h"
#include "runtime/sample_file.h"
#include "runtime/standard_output.h"

namespace tonerom {
namespace {

// Always false: the report was not given.
bool complain(os::Env& env, const std::string& what) {
  writeErrorLine(env, {what});
  return false;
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
ReportStyle styleForStandardOutput(os::Env& env, bool colorTerminal) {
  ReportStyle style;
  style.utf8 = env.characterSet() == "UTF-8";
  style.color = env.isTerminal(os::kStandardOutput) && colorTerminal;
  return style;
}

}  // namespace

bool showInfo(os::Env& env, bool colorTerminal, ChipSet set) {
  const std::string name = kSampleFileName;
  auto opened = env.openForReading(kSampleFileName);  // never waits for a FIFO's writer
  if (!opened.ok()) return complain(env, name + ": " + reasonFor(opened.error));
  // Only read: its close can lose nothing, and its destructor does it.
  os::File& file = opened.value;
  auto found = file.status();
  if (!found.ok()) return complain(env, name + ": " + reasonFor(found.error));
  if (found.value.kind != os::FileStatus::Kind::Regular) {
    return complain(env, name + " is not a regular file; a run reads only the bytes of one");
  }
  FileBytes source(*file.io(), static_cast<std::uint64_t>(found.value.size));
  const WaveInfo wave = readWaveHeader(source);
  const std::string report =
      composeInfoReport(source, wave, styleForStandardOutput(env, colorTerminal), set);
  if (wave.readFailed) return complain(env, name + ": reading it failed");
  // As other tools say it when their output is not taken.
  if (auto shown = writeStandardOutput(env, report, OutputRule::FailOnAny); !shown.ok()) {
    return complain(env, std::string("write error: ") + std::strerror(shown.error));
  }
  return true;
}

}  // namespace tonerom
