#include "runtime/terminal.h"

#include <cerrno>

#include "runtime/signals.h"

namespace tonerom {

os::Result<int> Terminal::take() {
  flags_.inputIsConsole = env_.isTerminal(os::kStandardInput);
  flags_.outputIsConsole = env_.isTerminal(os::kStandardOutput);
  if (!flags_.inputIsConsole) return {};
  auto found = env_.terminalAttributes(os::kStandardInput);
  if (!found.ok()) return {0, found.error};
  found_ = found.value;
  prepareTerminalRestore(found.value);
  return {};
}

namespace {

termios rawFrom(const termios& found) {
  termios raw = found;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

void Terminal::applyRawMode() {
  changed_ = true;
  markTerminalChanged(true);
  (void)env_.setTerminalAttributes(os::kStandardInput, rawFrom(*found_));
}

void Terminal::enterRawMode() {
  if (!found_) return;
  rawWanted_ = true;
  applyRawMode();
  // What is waiting now went through the line editing found at start, which turns Enter into
  // LF where it has ICRNL.
  if ((found_->c_lflag & ICANON) != 0 && (found_->c_iflag & ICRNL) != 0) {
    cookedTypeAhead_ += env_.bytesWaiting(os::kStandardInput);
  }
}

std::size_t Terminal::takeCookedTypeAhead() {
  const std::size_t count = cookedTypeAhead_;
  cookedTypeAhead_ = 0;
  return count;
}

bool Terminal::retakeRawMode() {
  if (!found_ || !rawWanted_) return true;
  // A run without a controlling terminal (under setsid) has no foreground to wait for: its
  // terminal is its own, as at a terminal it controls.
  const os::Result<bool> foreground = env_.inForeground(os::kStandardInput);
  if (foreground.ok() ? !foreground.value : foreground.error != ENOTTY) return false;
  applyRawMode();
  return true;
}

// Only when changed: a run in the background must not be stopped for touching the terminal.
void Terminal::leaveRawMode() {
  rawWanted_ = false;
  if (!found_ || !changed_) return;
  (void)env_.setTerminalAttributes(os::kStandardInput, *found_);
  changed_ = false;
  markTerminalChanged(false);
}

void Terminal::cursorShapeShown(os::FileIo& screen, std::string_view restore) {
  cursorScreen_ = &screen;
  cursorRestore_ = restore;
  prepareCursorRestore(screen, restore);
}

void Terminal::cursorShapeRestored() {
  cursorScreen_ = nullptr;
  cursorRestore_.clear();
  forgetCursorRestore();
}

void Terminal::restore() {
  if (cursorScreen_ != nullptr && !cursorRestore_.empty()) {
    (void)cursorScreen_->write(
        {reinterpret_cast<const unsigned char*>(cursorRestore_.data()), cursorRestore_.size()});
  }
  cursorShapeRestored();
  leaveRawMode();
}

}  // namespace tonerom
