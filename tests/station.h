// A throwaway station for end-to-end tests: the station tree of
// testsupport/station_tree.h, and a way to run the program in it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "testsupport/station_tree.h"

namespace corvelan::testsupport {

class Station : public StationTree {
 public:
  // The usual stats directory files: STATUS.BAT copying LOG.T from the logs.
  void writeStandardBatch(std::string_view reportNumberLine = "REM 07") const;

  struct Result {
    int status = -1;     // exit status, or 128 + signal
    std::string output;  // standard output
    std::string errors;  // standard error
  };
  // Runs build/corvelan with C:\ as working directory, CORVELAN_DRIVE_C
  // set and FBBCONF naming fbb.conf at the top of C:; `environment` adds or
  // replaces strings; `arguments` follow the program name.
  Result run(const std::vector<std::string>& environment = {}, std::string_view workingDirectory = "",
             const std::vector<std::string>& arguments = {}) const;
};

// Runs a program and collects its standard output and standard error.
Station::Result runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const std::string& workingDirectory);

}  // namespace corvelan::testsupport
