/*
 * Builds a file's new contents beside its target and moves them to the target's name in one last
 * step. create() prefers an unnamed file and falls back to a named one, and whatever needs a
 * temporary name gets it through nameWith(). The shared state is name_: while it is empty there is
 * nothing to unlink, and closing, renaming or exchanging links an unnamed file first. The usual
 * order is create, write, close, then takeName() or exchangeWithTarget(), with discard() removing
 * what still has a temporary name.
 */
#include "runtime/temporary_file.h"

#include <cerrno>
#include <utility>

#include "runtime/signals.h"

namespace tonerom {
namespace {

// Empty text is refused, so ".blck_0.bin..tmp", with nothing where the process number belongs, is
// not taken for a temporary.
bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool isTemporaryOf(std::string_view name, std::string_view target) {
  // "." TARGET "." PID [ "." ATTEMPT ] ".tmp"
  constexpr std::string_view kEnd = ".tmp";
  if (!name.ends_with(kEnd)) return false;
  name.remove_suffix(kEnd.size());  // first: what is left is never shorter than asked below
  if (!name.starts_with('.')) return false;
  name.remove_prefix(1);
  if (!name.starts_with(target)) return false;
  name.remove_prefix(target.size());
  if (!name.starts_with('.')) return false;
  name.remove_prefix(1);
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return allDigits(name);
  // For ".blck_0.bin.1234.2.tmp" the rest is "1234.2", and both halves are digits. A third number,
  // as in "1234.2.3", fails because the second half still holds a dot.
  return allDigits(name.substr(0, dot)) && allDigits(name.substr(dot + 1));
}

TemporaryFile::TemporaryFile(os::Env& env, std::string target, bool removedBySignal)
    : env_(env), target_(std::move(target)), removedBySignal_(removedBySignal) {}

os::Result<int> TemporaryFile::create() {
  // Unnamed, even a SIGKILL leaves nothing of it; any refusal leaves the named way to try.
  if (auto unnamed = env_.createUnnamed("."); unnamed.ok()) {
    file_ = std::move(unnamed.value);
    return {0};
  }
  return createNamed();
}

os::Result<int> TemporaryFile::createNamed() {
  return nameWith([this](const char* name) -> os::Result<int> {
    auto created = env_.createExclusive(name);
    if (!created.ok()) return {0, created.error};
    file_ = std::move(created.value);
    return {0};
  });
}

os::Result<int> TemporaryFile::nameWith(const std::function<os::Result<int>(const char*)>& make) {
  const std::string stem = "." + target_ + "." + std::to_string(env_.processId());
  // Attempt 0 has no number in its name, so the names tried are the plain one and then 1 to 99.
  for (int attempt = 0; attempt < 100; ++attempt) {
    name_ = stem;
    if (attempt > 0) {
      name_ += '.';
      name_ += std::to_string(attempt);
    }
    name_ += ".tmp";
    // Named before it exists, so that no signal can come between its making and the handlers'
    // knowing it.
    if (removedBySignal_) prepareRemovals(std::span(&name_, 1));
    const os::Result<int> made = make(name_.c_str());
    if (made.ok()) return made;
    // The name was not made by this object, so the handlers must let go of it, or a signal would
    // remove somebody else's file.
    if (removedBySignal_) forgetRemovals();
    if (made.error != EEXIST) {
      // With name_ left set, discard() would unlink a file this object never made.
      name_.clear();
      return made;
    }
  }
  name_.clear();
  return {0, EEXIST};
}

os::Result<int> TemporaryFile::write(std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    auto written = file_.write(bytes);
    if (!written.ok()) return {0, written.error};
    // Without this the loop would never end, as the span would stay the same length.
    if (written.value == 0) return {0, ENOSPC};
    bytes = bytes.subspan(written.value);
  }
  return {0};
}

os::Result<int> TemporaryFile::giveName() {
  if (!name_.empty()) return {0};
  return nameWith([this](const char* name) { return env_.linkUnnamed(file_, name); });
}

os::Result<int> TemporaryFile::close() {
  if (!file_.isOpen()) return {0};
  if (auto named = giveName(); !named.ok()) return named;
  return file_.close();
}

os::Result<int> TemporaryFile::takeName(bool replace) {
  if (auto named = giveName(); !named.ok()) return named;
  auto renamed = env_.rename(name_.c_str(), target_.c_str(), replace);
  if (!renamed.ok()) return renamed;
  // Only after the rename succeeded: a refused one leaves the name with the handlers and
  // discard(), which still clean up.
  if (removedBySignal_) forgetRemovals();
  name_.clear();
  return renamed;
}

os::Result<int> TemporaryFile::exchangeWithTarget() {
  if (auto named = giveName(); !named.ok()) return named;
  return env_.exchange(name_.c_str(), target_.c_str());
}

os::Result<int> TemporaryFile::createAsLinkOf(const std::string& existing) {
  return nameWith([&](const char* name) { return env_.link(existing.c_str(), name); });
}

os::Result<int> TemporaryFile::createByRenaming(const std::string& existing) {
  // Never replacing makes a taken name come back as EEXIST, so nameWith() goes on to the next one.
  return nameWith([&](const char* name) { return env_.rename(existing.c_str(), name, false); });
}

void TemporaryFile::keep() {
  if (file_.isOpen()) (void)file_.close();
  if (!name_.empty() && removedBySignal_) forgetRemovals();
  name_.clear();
}

void TemporaryFile::discard() {
  if (file_.isOpen()) (void)file_.close();
  if (name_.empty()) return;
  (void)env_.unlink(name_.c_str());
  // After the unlink, so that a signal before it still finds the name to remove.
  if (removedBySignal_) forgetRemovals();
  name_.clear();
}

}  // namespace tonerom
