/*
 * Runs the tool once to its end and returns its output, its error output and how it ended. The
 * child's output goes to files, not pipes, so it cannot block on a full pipe while the parent
 * merely polls for its end. Input comes from a file, a pipe or /dev/null. The helpers for the
 * binary's path, the argument vector and the wait status also serve the pseudo-terminal.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

namespace tonerom::testing {

std::string toneromBinary() {
  if (const char* path = std::getenv("TONEROM_BINARY")) return path;
  return TONEROM_BINARY_PATH;
}

Exit exitFromWaitStatus(int status) {
  // A tool that calls exit(3) gives code 3 and signal 0; one ended by SIGKILL gives code -1 and
  // signal 9.
  if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
  if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
  return {};
}

std::ostream& operator<<(std::ostream& out, const Exit& exit) {
  if (exit.signal != 0) return out << "killed by signal " << exit.signal;
  return out << "exit status " << exit.code;
}

std::vector<char*> argumentVector(std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // The pointers lead into `words`, which must outlive the vector and stay unchanged until exec.
  // The null after them is the end mark execvp needs.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

namespace {

[[noreturn]] void execTonerom(const RunOptions& options) {
  std::vector<std::string> words = options.prefix;
  words.push_back(options.binary.empty() ? toneromBinary() : options.binary);
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv = argumentVector(words);
  for (const std::string& setting : options.environment)
    ::putenv(const_cast<char*>(setting.c_str()));
  // Runs last before exec, so limits set here do not hinder the redirections, but they do apply to
  // a prefix command.
  if (options.inChild) options.inChild();
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

}  // namespace

RunResult runTonerom(const std::filesystem::path& directory, const RunOptions& options) {
  TempDir scratch;
  const auto outputPath = options.outputTo.empty() ? scratch / "stdout" : options.outputTo;
  const auto errorPath = scratch / "stderr";
  const auto inputPath = scratch / "stdin";
  if (options.input && !options.inputAsPipe) writeFile(inputPath, *options.input);
  int inputPipe[2] = {-1, -1};
  if (options.inputAsPipe && ::pipe(inputPipe) != 0) throw std::runtime_error("pipe failed");

  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int in = options.inputAsPipe ? inputPipe[0]
             : options.input     ? ::open(inputPath.c_str(), O_RDONLY)
                                 : ::open("/dev/null", O_RDONLY);
    int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sharing one descriptor means sharing one file offset, so both streams land in the order
    // written; a second open of the file would let them overwrite each other.
    int error =
        options.errorToOutput ? out : ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The files are opened before the chdir, so a relative outputTo is resolved in the test's
    // directory, not the tool's.
    if (in < 0 || out < 0 || error < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(error, 2);
    // Nothing but the standard descriptors reaches the tool: tests count its free handles.
    ::close_range(3, ~0u, 0);
    // As a shell starts it, whatever a test before this one in the process ignored.
    ::signal(SIGPIPE, SIG_DFL);
    execTonerom(options);
  }
  // With the parent's read end closed, a write fails once the tool has gone, instead of blocking.
  // Closing the write end afterwards gives the tool its end of input, at once if there is none.
  if (options.inputAsPipe) {
    ::close(inputPipe[0]);
    if (options.input) {
      // A tool that stops reading must not end the test; put back afterwards, as every tool
      // started later would inherit an ignored SIGPIPE.
      const auto previous = ::signal(SIGPIPE, SIG_IGN);
      const std::string& bytes = *options.input;
      for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(inputPipe[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::signal(SIGPIPE, previous);
    }
    ::close(inputPipe[1]);
  }
  // The time starts after the input has been written, so feeding a pipe does not count towards it.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      throw std::runtime_error("tonerom did not end in time");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Output sent to the caller's own file is left there, and the result's text stays empty.
  return {options.outputTo.empty() ? readFile(outputPath) : std::string(),
          exitFromWaitStatus(status), options.errorToOutput ? std::string() : readFile(errorPath)};
}

RunResult runTonerom(const std::filesystem::path& directory, std::string input) {
  RunOptions options;
  options.input = std::move(input);
  return runTonerom(directory, options);
}

}  // namespace tonerom::testing
