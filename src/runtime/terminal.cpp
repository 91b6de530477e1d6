#include "runtime/terminal.h"

#include "runtime/signals.h"

namespace tonerom {

bool Terminal::take() {
  flags_.inputIsConsole = env_.isTerminal(os::kStandardInput);
  flags_.outputIsConsole = env_.isTerminal(os::kStandardOutput);
  if (!flags_.inputIsConsole) return true;
  auto found = env_.terminalAttributes(os::kStandardInput);
  if (!found.ok()) return false;
  found_ = found.value;
  prepareTerminalRestore(found.value);
  return true;
}

void Terminal::enterRawMode() {
  if (!found_) return;
  termios raw = *found_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  changed_ = true;
  markTerminalChanged(true);
  (void)env_.setTerminalAttributes(os::kStandardInput, raw);
}

// Only when changed: a run in the background must not be stopped for touching the terminal.
void Terminal::leaveRawMode() {
  if (!found_ || !changed_) return;
  (void)env_.setTerminalAttributes(os::kStandardInput, *found_);
  changed_ = false;
  markTerminalChanged(false);
}

void Terminal::cursorShapeShown(int fd, std::string_view restore) {
  cursorFd_ = fd;
  cursorRestore_ = restore;
  prepareCursorRestore(fd, restore);
}

void Terminal::cursorShapeRestored() {
  cursorFd_ = -1;
  cursorRestore_.clear();
  prepareCursorRestore(-1, {});
}

void Terminal::restore() {
  if (cursorFd_ >= 0 && !cursorRestore_.empty()) {
    (void)env_.write(cursorFd_, {reinterpret_cast<const unsigned char*>(cursorRestore_.data()),
                                 cursorRestore_.size()});
  }
  cursorShapeRestored();
  leaveRawMode();
}

}  // namespace tonerom
