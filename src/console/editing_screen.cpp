#include "console/editing_screen.h"

#include <utility>

#include "runtime/held_lines.h"
#include "runtime/standard_output.h"

namespace tonerom {

void EditingScreen::open() {
  if (opened_) return;
  opened_ = true;
  const ConsoleFlags& flags = session_.terminal.flags();
  if (flags.outputIsConsole) {
    screen_ = &session_.env.standard(os::kStandardOutput);
  } else if (flags.inputIsConsole) {
    auto opened = session_.env.openTerminalForWriting();
    if (opened.ok()) {
      ownTerminal_ = std::move(opened.value);
      screen_ = ownTerminal_.io();
    }
  }
  style_ = cursorStyleFor(session_.term);
  kind_ = screenKindFor(session_.term);
  restoreShape_ = defaultCursorShape(style_);
}

void EditingScreen::close() {
  session_.terminal.cursorShapeRestored();
  screen_ = nullptr;
  // Only shown the editing; how its close goes changes nothing for the run.
  (void)ownTerminal_.close();
}

int EditingScreen::columns() const {
  return present() ? screen_->terminalColumns() : 0;
}

Status EditingScreen::write(std::string_view bytes, Site caller) {
  // Where the prompt is, whether its line is open tells where the tool's own lines may start;
  // a cursor's shape changes no line, so it goes around this.
  if (showsPrompt()) noteTranscriptEnd(bytes);
  return writeBytes(bytes, caller);
}

Status EditingScreen::writeBytes(std::string_view bytes, Site caller) {
  while (present() && !bytes.empty()) {
    auto written =
        screen_->write({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    if (!written.ok() && showsPrompt()) {
      if (Status device = standardOutputStatus(session_.env, written.error, caller); !device.ok()) {
        return device;
      }
    }
    if (!written.ok() || written.value == 0) return {};
    bytes.remove_prefix(written.value);
  }
  return {};
}

Status EditingScreen::showMode(EditMode mode, Site caller) {
  if (present()) session_.terminal.cursorShapeShown(*screen_, restoreShape_);
  return writeBytes(cursorShape(style_, mode), caller);
}

Status EditingScreen::restoreShape(Site caller) {
  session_.terminal.cursorShapeRestored();
  return writeBytes(restoreShape_, caller);
}

}  // namespace tonerom
