// A new file written beside the one whose name it takes at the end, so that the old file stays
// whole until the new one is complete: unnamed (O_TMPFILE) where the file system offers that,
// else under a name of its own, ".NAME.PID.tmp", created exclusively.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/os.h"

namespace tonerom {

// ".blck_0.bin.1234.tmp" and ".blck_0.bin.1234.2.tmp" for "blck_0.bin": what a temporary of
// `target` is called, whichever process made it.
bool isTemporaryOf(std::string_view name, std::string_view target);

class TemporaryFile {
 public:
  // `removedBySignal`: from the moment it has a name, a signal that ends the process removes
  // it (through the hand-off of runtime/signals), so that no interruption leaves it behind.
  TemporaryFile(os::Env& env, std::string target, bool removedBySignal);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Whatever went wrong, nothing of it stays behind.
  ~TemporaryFile() { discard(); }

  // Each step: done, or the errno that refused it. Created empty, with mode 0666 under the
  // umask.
  os::Result<int> create();
  // All of the bytes; a write that takes none is a full disk.
  os::Result<int> write(std::span<const unsigned char> bytes);
  os::File& file() { return file_; }
  // An unnamed file gets its temporary name: a set of them cannot all stay open until the end.
  os::Result<int> giveName();
  // Closed; an unnamed file is given its temporary name first, or nothing of it would be left.
  os::Result<int> close();
  // Takes the target's name, once closed: in place of the file of that name (a symbolic link is
  // itself replaced, never followed), or with `replace` false only where there is none (EEXIST).
  os::Result<int> takeName(bool replace);
  // Once closed, swaps files with the target in one step: the target holds this file, and the
  // temporary's name the file the target had, which discard() removes; a second exchange puts
  // both back. EINVAL where the file system cannot exchange.
  os::Result<int> exchangeWithTarget();
  // In place of create(): the file `existing` under a temporary name of its own, a second name
  // that keeps it after its first is replaced (a symbolic link is linked itself).
  os::Result<int> createAsLinkOf(const std::string& existing);
  // In place of create(): the file `existing` renamed to a temporary name of its own.
  os::Result<int> createByRenaming(const std::string& existing);
  // The temporary name, empty while it has none.
  const std::string& name() const { return name_; }
  // Forgets the name without removing what it holds: a file that must stay.
  void keep();
  // Closed, and removed when it has a name.
  void discard();

  const std::string& target() const { return target_; }

 private:
  os::Result<int> createNamed();
  // Tries ".TARGET.PID.tmp", then ".TARGET.PID.N.tmp", while `make` finds the name taken.
  os::Result<int> nameWith(const std::function<os::Result<int>(const char*)>& make);

  os::Env& env_;
  std::string target_;
  bool removedBySignal_;
  std::string name_;  // the temporary name; empty while it has none
  os::File file_;
};

}  // namespace tonerom
