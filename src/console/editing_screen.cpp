#include "console/editing_screen.h"

#include <cstdlib>

#include "runtime/standard_output.h"

namespace tonerom {

std::string_view terminalName() {
  const char* term = std::getenv("TERM");
  return term ? term : "";
}

EditingScreen::~EditingScreen() {
  if (ownsFd_) (void)session_.env.close(fd_);
}

void EditingScreen::open() {
  if (opened_) return;
  opened_ = true;
  const ConsoleFlags& flags = session_.terminal.flags();
  if (flags.outputIsConsole) {
    fd_ = os::kStandardOutput;
  } else if (flags.inputIsConsole) {
    auto opened = session_.env.openTerminalForWriting();
    if (opened.ok()) {
      fd_ = opened.value;
      ownsFd_ = true;
    }
  }
  style_ = cursorStyleFor(terminalName());
  kind_ = screenKindFor(terminalName());
  restoreShape_ = defaultCursorShape(style_);
}

int EditingScreen::columns() const {
  return present() ? session_.env.terminalColumns(fd_) : 0;
}

Status EditingScreen::write(std::string_view bytes, CallSite caller) {
  while (present() && !bytes.empty()) {
    auto written = session_.env.write(
        fd_, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    if (!written.ok() && fd_ == os::kStandardOutput) {
      if (Status device = standardOutputStatus(session_.env, written.error, caller); !device.ok()) {
        return device;
      }
    }
    if (!written.ok() || written.value == 0) return {};
    bytes.remove_prefix(written.value);
  }
  return {};
}

Status EditingScreen::showMode(EditMode mode) {
  if (present()) session_.terminal.cursorShapeShown(fd_, restoreShape_);
  return write(cursorShape(style_, mode));
}

Status EditingScreen::restoreShape() {
  session_.terminal.cursorShapeRestored();
  return write(restoreShape_);
}

}  // namespace tonerom
