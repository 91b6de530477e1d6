#include "console/prompt.h"

#include <string>
#include <utility>

#include "console/answer.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "runtime/errors.h"
#include "runtime/signals.h"
#include "runtime/standard_output.h"

namespace tonerom {
namespace {

unsigned char eraseCharacter(const Session& session) {
  const termios* settings = session.terminal.settingsFoundAtStart();
  return settings ? settings->c_cc[VERASE] : 127;
}

// The screen cursor to the end of the answer and the terminal's own cursor shape back, on every
// way out of the editing.
Status leaveEditing(Console& console, AnswerScreen& view, Site caller) {
  Status moved = console.screen.write(view.moveToEnd(console.screen.columns()), caller);
  Status restored = console.screen.restoreShape(caller);
  return moved.ok() ? restored : moved;
}

// After a stop and a continue, or a resize, nobody knows what the screen shows: everything again
// on a new row, at the width the terminal has now (terminals differ in how they rewrap old
// rows, so never over them). Continued in the background, the run waits on as it is.
Status drawAfterSignal(Console& console, AnswerScreen& view, const LineEditor& editor,
                       std::string_view shownPrompt, Site caller) {
  const SignalEvents events = takeSignalEvents();
  if (!events.continued && !events.resized) return {};
  if (events.continued && !console.session.terminal.retakeRawMode()) return {};
  EditingScreen& screen = console.screen;
  if (Status drawn =
          screen.write(view.redrawOnNewRow(shownPrompt, editor, screen.columns()), caller);
      !drawn.ok()) {
    return drawn;
  }
  return screen.showMode(editor.mode, caller);
}

// Edits one answer; returns when it ends with Enter, or why the run stops.
Status editAnswer(Console& console, LineEditor& editor, std::string_view prompt, Site caller) {
  os::Env& env = console.session.env;
  EditingScreen& screen = console.screen;
  const bool transcript = !console.session.terminal.flags().outputIsConsole;
  const std::string_view shownPrompt = screen.showsPrompt() ? prompt : std::string_view();
  AnswerScreen view(shownPrompt.size(), screen.kind());
  EditMode shownMode = editor.mode;

  // A failing device is what the run reports; the cursor shape is put back on the way out.
  auto stop = [&](Status why) {
    (void)screen.restoreShape(caller);
    return why;
  };

  if (Status shown = screen.showMode(shownMode, caller); !shown.ok()) return stop(shown);
  for (;;) {
    const KeyBatch batch = console.input.nextKeys();
    switch (batch.end) {
      case KeyBatch::End::Keys:
        break;
      case KeyBatch::End::Woken:
        if (Status drawn = drawAfterSignal(console, view, editor, shownPrompt, caller);
            !drawn.ok()) {
          return stop(drawn);
        }
        continue;
      case KeyBatch::End::InputEnded:
      case KeyBatch::End::Failed:
        (void)leaveEditing(console, view, caller);
        return Failure{batch.failure, caller, std::string(kStandardInputName), batch.error};
    }
    const EditStep step = applyKeys(editor, batch.keys);
    console.input.consume(step.consumed);
    if (Status drawn = screen.write(view.redraw(editor, screen.columns()), caller); !drawn.ok()) {
      return stop(drawn);
    }
    if (editor.mode != shownMode) {
      shownMode = editor.mode;
      if (Status shown = screen.showMode(shownMode, caller); !shown.ok()) return stop(shown);
    }
    if (step.bells > 0) {
      const std::string bells(static_cast<std::size_t>(step.bells), '\a');
      if (Status rung = writeConsoleText(env, bells, caller); !rung.ok()) return stop(rung);
    }
    if (step.end == EditEnd::None) continue;
    if (Status left = leaveEditing(console, view, caller); !left.ok()) return left;
    // A transcript holds the answer as the screen would show it.
    if (transcript) {
      if (Status echoed = writeConsoleText(env, editor.text, caller); !echoed.ok()) return echoed;
    }
    if (step.end == EditEnd::Break) return Status::onBreak();
    if (screen.present() && !screen.showsPrompt()) {
      if (Status ended = screen.write(kLineEnd, caller); !ended.ok()) return ended;
    }
    return writeConsoleText(env, kLineEnd, caller);
  }
}

Status refuse(os::Env& env, std::string_view reason, Site caller) {
  if (!reason.empty()) {
    if (Status written = writeConsoleText(env, kLineEnd, caller); !written.ok()) return written;
    if (Status written = writeConsoleText(env, reason, caller); !written.ok()) return written;
  }
  for (std::string_view text : {kLineEnd, kRedoFromStart, kLineEnd}) {
    if (Status written = writeConsoleText(env, text, caller); !written.ok()) return written;
  }
  return {};
}

std::string_view refusalReason(AnswerOutcome outcome) {
  switch (outcome) {
    case AnswerOutcome::Overflow:
      return messageText(RuntimeError::Overflow);
    case AnswerOutcome::TypeMismatch:
      return messageText(RuntimeError::TypeMismatch);
    case AnswerOutcome::Accepted:
    case AnswerOutcome::WrongForm:
      break;
  }
  return {};
}

}  // namespace

Console::Console(Session& started)
    : session(started),
      input(started.env, started.terminal.flags().inputIsConsole, eraseCharacter(started),
            // A dumb terminal is most often an editor's buffer, which sends each line with LF.
            {started.signals.waitMask(), screenKindFor(started.term) == ScreenKind::Dumb}),
      screen(started) {}

StatusOr<NumberAnswer> askNumber(Console& console, std::string_view prompt, Site caller) {
  os::Env& env = console.session.env;
  console.screen.open();
  // Raw from before the prompt shows until the answer is taken: a key typed as soon as the
  // prompt appears must not meet the terminal's own line editing, which turns Enter into LF.
  const Terminal::RawMode raw = console.session.terminal.rawMode();
  console.input.typedAheadCooked(console.session.terminal.takeCookedTypeAhead());
  for (;;) {
    if (Status shown = writeConsoleText(env, prompt, caller); !shown.ok()) return shown;
    LineEditor editor;
    if (Status edited = editAnswer(console, editor, prompt, caller); !edited.ok()) return edited;
    const ConvertedAnswer answer = convertAnswer(editor.text);
    if (answer.outcome == AnswerOutcome::Accepted) {
      return NumberAnswer{answer.value, std::move(editor.text)};
    }
    if (Status refused = refuse(env, refusalReason(answer.outcome), caller); !refused.ok()) {
      return refused;
    }
  }
}

}  // namespace tonerom
