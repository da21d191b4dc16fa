// Runs a program as a child under the limits a fault test puts on it: a
// largest file size (RLIMIT_FSIZE), capabilities given up, a time limit
// after which it counts as hung, and something done to it while it runs
// (a break signal). Collects its standard output, exit status, peak memory
// and time.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace corvelan::testsupport {

// Built with AddressSanitizer: each step of a program is many times slower,
// and its runtime must come first in the program's libraries.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

struct Limits {
  long long largestFile = -1;           // bytes; -1: no limit
  std::vector<int> capabilitiesDropped;  // e.g. CAP_DAC_OVERRIDE
  double seconds = 120;                  // then killed: a hang
  // Called about every 2 ms while the child runs, with its process id (the
  // child leads its own process group) and the seconds since its start.
  std::function<void(pid_t, double)> whileRunning;
  // Called with all the child has written to standard error so far, each
  // time more has come: a test can act on what the program tells.
  std::function<void(const std::string&)> afterErrors;
};

struct LimitedResult {
  int status = -1;       // exit status, or 128 + signal
  bool hung = false;     // killed at the time limit
  std::string output;    // standard output
  std::string errors;    // standard error
  long peakKilobytes = 0;  // the child's own peak resident set
  double seconds = 0;
};

LimitedResult runLimited(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         const std::string& workingDirectory, const Limits& limits);

// True when this process may give up capabilities for its children
// (CAP_SETPCAP), as the tests of refused permissions need.
bool canDropCapabilities();

}  // namespace corvelan::testsupport
