// Starting host programs from the DOS layer: the program's environment with
// the current drive state, and the start itself.
#pragma once

#include <string>
#include <vector>

#include "dos/drives.h"

namespace corvelan::dos {

// `environment` without the exchange strings of the interpreter, with every
// mapped CORVELAN_DRIVE_<L> as an absolute root (the program starts in
// another directory), and with CORVELAN_DOS_STATE set to the current state.
std::vector<std::string> programEnvironment(const std::vector<std::string>& environment, const Drives& drives);

struct ProgramStart {
  std::string path;                     // host executable
  std::vector<std::string> arguments;   // argv, the first included
  std::vector<std::string> environment;
  std::string directory;                // host working directory; empty: unchanged
  int inheritedDescriptor = -1;         // a close-on-exec descriptor the program keeps
};

// Starts the program with the default handling of break, broken pipes and
// oversized files, and waits for it to end. 0 when it ran, whatever its exit
// status; otherwise the errno of the failed start (fork or exec).
int runProgram(const ProgramStart& start);

}  // namespace corvelan::dos
