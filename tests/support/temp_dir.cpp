/*
 * Gives a test a directory of its own and whole-file reads and writes by name in it. Setting up
 * and file access throw on failure, so a test stops at the cause; the destructors swallow errors,
 * since an exception leaving one would end the process. InDirectory changes the current directory
 * of the whole process, so nested ones must end in reverse order.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace tonerom::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tonerom-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, which is why the pattern is a string
  // that can be changed.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Other users (tests that drop privileges) must be able to work here.
  ::chmod(path_.c_str(), 0777);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only directories behind; open them up so removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // This comes before the iterator's next step, which is when it opens the directory just seen.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  writeFile(path_ / name, bytes);
}

std::string TempDir::read(std::string_view name) const {
  return readFile(path_ / name);
}

bool TempDir::exists(std::string_view name) const {
  std::error_code ignored;
  // symlink_status looks at the link itself, so a link to nothing counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path_ / name, ignored));
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    found.push_back(entry.path().filename().string());
  }
  // The iterator gives entries in no set order; sorted, they can be compared with a fixed list.
  std::sort(found.begin(), found.end());
  return found;
}

InDirectory::InDirectory(const std::filesystem::path& path)
    : previous_(std::filesystem::current_path()) {
  // Throws when the directory cannot be entered; the current one is then unchanged and no
  // destructor runs.
  std::filesystem::current_path(path);
}

InDirectory::~InDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tonerom::testing
