// The log files of a run: arguments turned into the weekly log files they
// name, in the order the BBS wrote them, and the streamed reading of one.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "logreport/logname.h"
#include "logreport/tally.h"

namespace corvelan::logreport {

struct LogFile {
  std::string path;
  LogFileName name;
};

// A file argument that cannot be used; the message names it.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Each argument is a directory (its fbblogYY.WW files, any case), a log
// file, or a name matched case-insensitively in its directory, which may
// hold "*" and "?" ("FBBLOG*.*" as a DOS batch file writes it). The result
// is sorted by year and week, each file once. `notes` receives a line for a
// directory or pattern that gave no log file.
std::vector<LogFile> collectLogFiles(const std::vector<std::string>& arguments, std::vector<std::string>& notes);

// Feeds every line of the file to the tally, without its line end.
void readLogFile(const LogFile& file, ForwardingTally& tally);

}  // namespace corvelan::logreport
