// A throwaway station for end-to-end tests: a temporary directory mapped as
// drive C: with FBB\STATS and FBB\SYSTEM\LOG, the interpreter installed as
// C:\COMMAND.COM, and a way to run the program in it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/temp_directory.h"

namespace corvelan::testsupport {

// The directory of the built executables (CORVELAN_BUILD_DIR).
std::string buildDirectory();

class Station {
 public:
  Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  const std::string& root() const { return root_; }  // host directory of C:
  std::string path(std::string_view relative) const;  // host path below C:

  void write(std::string_view relative, std::string_view bytes) const;
  std::string read(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  // The host name in directory `dir` (below C:) equal to `name` ignoring
  // case, or an empty text.
  std::string find(std::string_view dir, std::string_view name) const;
  // Contents of that file, or "<missing>".
  std::string readDos(std::string_view dir, std::string_view name) const;
  void remove(std::string_view relative) const;
  void makeDirectory(std::string_view relative) const;
  // Names in a directory below C:, sorted.
  std::vector<std::string> list(std::string_view relative) const;
  // Every regular file below C: with its contents (links not followed).
  std::map<std::string, std::string> snapshot() const;

  // The usual stats directory files: STATUS.BAT copying LOG.T from the logs.
  void writeStandardBatch(std::string_view reportNumberLine = "REM 07") const;

  struct Result {
    int status = -1;     // exit status, or 128 + signal
    std::string output;  // standard output
    std::string errors;  // standard error
  };
  // Runs build/corvelan with C:\ as working directory and CORVELAN_DRIVE_C
  // set; `environment` adds or replaces strings; `arguments` follow the
  // program name.
  Result run(const std::vector<std::string>& environment = {}, std::string_view workingDirectory = "",
             const std::vector<std::string>& arguments = {}) const;

 private:
  TempDirectory top_;
  std::string root_;
};

// Runs a program and collects its standard output and standard error.
Station::Result runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const std::string& workingDirectory);

// CR LF line ends for a text written with "\n".
std::string dosText(std::string_view text);

}  // namespace corvelan::testsupport
