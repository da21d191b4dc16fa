// The host process the DOS layer runs in, and starting host programs from
// it: the process's environment and working directory, a program's
// environment with the current drive state, and the start itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/drives.h"

namespace corvelan::dos {

// Opens the null device at each of descriptors 0, 1 and 2 that is closed
// (a program started with >&-), so that no file opened later takes the
// number of standard input, output or error: screen output would go into
// it, and a redirection onto that number would close it.
void openClosedStandardDescriptors();

// The environment strings of this process ("NAME=VALUE"), in order.
std::vector<std::string> processEnvironment();
// The host working directory of this process; empty when it cannot be read.
std::string workingDirectory();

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
// status; otherwise the errno of the failed start (fork or exec). When it
// ran, `exitStatus` (if given) gets its exit status, or 128 plus the number
// of the signal that ended it, and `endSignal` (if given) that signal, or 0
// when it ended on its own.
int runProgram(const ProgramStart& start, int* exitStatus = nullptr, int* endSignal = nullptr);

// Runs the program as runProgram does, with one more string in its
// environment: CORVELAN_DOS_REPORT_FD naming a descriptor on which a DOS
// layer program (the command interpreter) writes its final drive state when
// it ends. `report` gets what was written there, read only after the
// program has ended (so a program it left running cannot hold the caller
// up); empty when nothing was. ENOMEM when no descriptor can be made.
int runReportingProgram(ProgramStart start, std::string& report, int* exitStatus = nullptr,
                        int* endSignal = nullptr);

}  // namespace corvelan::dos
