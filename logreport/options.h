// The command line of corvelan-logreport.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "logreport/calendar.h"

namespace corvelan::logreport {

struct Options {
  std::optional<Date> first, last;
  std::string callsign;    // empty: from the configuration
  std::string configPath;  // empty: $FBBCONF or the system file
  std::string outputPath;  // empty: standard output
  // --report-number FILE, --report-suffix FILE: where the period's month
  // and two-digit year are written (logreport/titlefiles.h); empty: nowhere.
  std::string numberFile;
  std::string suffixFile;
  std::vector<std::string> inputs;
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // not empty: the command line is wrong
};

// Arguments without the program name. "--" ends the options.
ParsedOptions parseOptions(const std::vector<std::string>& arguments);

// The period the options ask for: both days given, or the month of the one
// given, or else the calendar month before `today`.
Period periodOf(const Options& options, const Date& today);

extern const char* const kUsage;

}  // namespace corvelan::logreport
