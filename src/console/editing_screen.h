// The terminal that shows the editing of an answer: standard output when it is one, else the
// keyboard's own terminal, else none at all.
#pragma once

#include <string>
#include <string_view>

#include "console/line_editor.h"
#include "console/screen.h"
#include "runtime/call_sites.h"
#include "runtime/os.h"
#include "runtime/session.h"
#include "runtime/status.h"

namespace tonerom {

class EditingScreen {
 public:
  explicit EditingScreen(Session& session) : session_(session) {}
  EditingScreen(const EditingScreen&) = delete;
  EditingScreen& operator=(const EditingScreen&) = delete;

  // Finds the terminal, the first time a prompt needs it.
  void open();
  // Done with the prompts: the keyboard's own terminal is closed, once the signal hand-off no
  // longer names it (a signal would otherwise write to whatever file takes its number next).
  void close();

  bool present() const { return screen_ != nullptr; }
  // The prompt is on this screen only when it is standard output.
  bool showsPrompt() const { return present() && !ownTerminal_.isOpen(); }
  int columns() const;
  // What the terminal can do, by its TERM: without cursor motion, only what a dumb one has.
  ScreenKind kind() const { return kind_; }

  // Standard output as the screen fails the run when its device fails, like the prompt's text,
  // numbered for `caller`; the keyboard's own terminal only shows the editing, and loses it
  // silently.
  Status write(std::string_view bytes, Site caller);
  // The cursor shape of the mode; the terminal puts its own back on every way out.
  Status showMode(EditMode mode, Site caller);
  Status restoreShape(Site caller);

 private:
  Status writeBytes(std::string_view bytes, Site caller);

  Session& session_;
  bool opened_ = false;
  os::File ownTerminal_;          // the keyboard's terminal, opened for the screen
  os::FileIo* screen_ = nullptr;  // standard output or the keyboard's terminal
  CursorStyle style_ = CursorStyle::None;
  ScreenKind kind_ = ScreenKind::Dumb;
  std::string restoreShape_;
};

}  // namespace tonerom
