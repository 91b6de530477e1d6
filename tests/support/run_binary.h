// Runs the built tonerom as a script would: standard input from bytes, standard output and
// standard error to files, in a directory of the test's choosing.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tonerom::testing {

// The tonerom executable under test.
std::string toneromBinary();

// `words` as the argument vector of exec, ended by a null; it points into `words`.
std::vector<char*> argumentVector(std::vector<std::string>& words);

struct Exit {
  int code = -1;   // exit status, when the process exited
  int signal = 0;  // the signal that ended it, otherwise
  bool operator==(const Exit&) const = default;
};
Exit exitFromWaitStatus(int status);
std::ostream& operator<<(std::ostream& out, const Exit& exit);

struct RunOptions {
  std::optional<std::string> input;      // standard input bytes; /dev/null when empty
  bool inputAsPipe = false;              // a pipe rather than a file
  std::vector<std::string> prefix;       // a command to run tonerom under (fiu-run, setpriv ...)
  std::vector<std::string> arguments;    // given to tonerom
  std::string binary;                    // another tonerom executable; empty: the one built
  std::vector<std::string> environment;  // extra NAME=VALUE
  std::function<void()> inChild;         // runs in the child before exec (rlimits, signals)
  int timeoutSeconds = 60;
  bool errorToOutput = false;  // standard error the same file as standard output, as with 2>&1
  // Standard output to this file instead (such as /dev/full); what it takes is not read back.
  std::filesystem::path outputTo;
};

struct RunResult {
  std::string output;  // everything written to standard output
  Exit exit;
  std::string error;  // everything written to standard error, unless it went to the output
};

RunResult runTonerom(const std::filesystem::path& directory, const RunOptions& options = {});
// Common case: the answers piped in.
RunResult runTonerom(const std::filesystem::path& directory, std::string input);

}  // namespace tonerom::testing
