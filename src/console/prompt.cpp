#include "console/prompt.h"

#include <cstdlib>
#include <string>

#include "console/answer.h"
#include "console/console_input.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "runtime/ending.h"
#include "runtime/os.h"
#include "runtime/standard_output.h"
#include "runtime/startup.h"

namespace tonerom {
namespace {

// The terminal that shows the editing: standard output when it is one, else the keyboard's own
// terminal, else none at all.
class EditingScreen {
 public:
  EditingScreen() {
    const ConsoleFlags& flags = consoleFlags();
    if (flags.outputIsConsole) {
      fd_ = os::kStandardOutput;
    } else if (flags.inputIsConsole) {
      auto opened = os::openTerminalForWriting();
      if (opened.ok()) fd_ = opened.value;
    }
    const char* term = std::getenv("TERM");
    style_ = cursorStyleFor(term ? term : "");
    restoreShape_ = defaultCursorShape(style_);
  }

  bool present() const { return fd_ >= 0; }
  // The prompt is on this screen only when it is standard output.
  bool showsPrompt() const { return fd_ == os::kStandardOutput; }
  int columns() const { return present() ? os::terminalColumns(fd_) : 0; }

  // Standard output as the screen ends the run when its device fails, like the prompt's text;
  // the keyboard's own terminal only shows the editing, and loses it silently.
  void write(std::string_view bytes, CallSite caller = CallSite::here()) const {
    while (present() && !bytes.empty()) {
      auto written =
          os::write(fd_, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
      if (!written.ok() && fd_ == os::kStandardOutput) {
        endRunIfOutputDeviceFailed(written.error, caller);
      }
      if (!written.ok() || written.value == 0) return;
      bytes.remove_prefix(written.value);
    }
  }
  void showMode(EditMode mode) const { write(cursorShape(style_, mode)); }
  void restoreShape() const { write(restoreShape_); }

  // Also from a signal handler: only a write of bytes made ready beforehand.
  void restoreShapeNow() const {
    if (present())
      os::write(fd_, {reinterpret_cast<const unsigned char*>(restoreShape_.data()),
                      restoreShape_.size()});
  }

 private:
  int fd_ = -1;
  CursorStyle style_ = CursorStyle::None;
  std::string restoreShape_;
};

struct Console {
  ConsoleInput input{consoleFlags().inputIsConsole};
  EditingScreen screen;
};

Console& console() {
  static Console instance;
  return instance;
}

void restoreShapeOnExit() {
  console().screen.restoreShapeNow();
}

// Edits one answer; returns only when it ends with Enter.
void editAnswer(LineEditor& editor, std::string_view prompt, CallSite caller) {
  Console& c = console();
  const bool transcript = !consoleFlags().outputIsConsole;
  AnswerScreen view(c.screen.showsPrompt() ? prompt.size() : 0);
  EditMode shownMode = editor.mode;

  auto finish = [&] {
    c.screen.write(view.moveToEnd(c.screen.columns()));
    c.screen.restoreShape();
    setScreenCleanup(nullptr);
  };

  setScreenCleanup(restoreShapeOnExit);
  c.screen.showMode(shownMode);
  for (;;) {
    const std::vector<Key>& keys = c.input.nextKeys();
    if (keys.empty()) {
      finish();
      c.input.endAnswer();
      reportFatalError(c.input.failure(), caller);
    }
    const EditStep step = applyKeys(editor, keys);
    c.input.consume(step.consumed);
    c.screen.write(view.redraw(editor, c.screen.columns()));
    if (editor.mode != shownMode) {
      shownMode = editor.mode;
      c.screen.showMode(shownMode);
    }
    if (step.bells > 0) writeConsoleText(std::string(static_cast<std::size_t>(step.bells), '\a'));
    if (step.end == EditEnd::None) continue;
    finish();
    // A transcript holds the answer as the screen would show it.
    if (transcript) writeConsoleText(editor.text, caller);
    if (step.end == EditEnd::Break) {
      c.input.endAnswer();
      endRunOnBreak();
    }
    if (c.screen.present() && !c.screen.showsPrompt()) c.screen.write(kLineEnd);
    writeConsoleText(kLineEnd, caller);
    return;
  }
}

void refuse(std::string_view reason, CallSite caller) {
  if (!reason.empty()) {
    writeConsoleText(kLineEnd, caller);
    writeConsoleText(reason, caller);
  }
  writeConsoleText(kLineEnd, caller);
  writeConsoleText(kRedoFromStart, caller);
  writeConsoleText(kLineEnd, caller);
}

}  // namespace

float askNumber(std::string_view prompt, CallSite caller) {
  // Raw from before the prompt shows until the answer is taken: a key typed as soon as the
  // prompt appears must not meet the terminal's own line editing, which turns Enter into LF.
  ConsoleInput& input = console().input;
  input.beginAnswer();
  for (;;) {
    writeConsoleText(prompt, caller);
    LineEditor editor;
    editAnswer(editor, prompt, caller);
    const ConvertedAnswer answer = convertAnswer(editor.text);
    switch (answer.outcome) {
      case AnswerOutcome::Accepted:
        input.endAnswer();
        return answer.value;
      case AnswerOutcome::WrongForm:
        refuse({}, caller);
        break;
      case AnswerOutcome::Overflow:
        refuse(messageText(RuntimeError::Overflow), caller);
        break;
      case AnswerOutcome::TypeMismatch:
        refuse(messageText(RuntimeError::TypeMismatch), caller);
        break;
    }
  }
}

}  // namespace tonerom
