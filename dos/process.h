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
  std::vector<int> inheritedDescriptors;  // close-on-exec descriptors the program keeps
  // A command line of the run: the program leads a process group of its
  // own, which has the terminal while it runs when this process has it in
  // the foreground (so break and the keyboard reach the command, and this
  // process takes the terminal back when it ends), and it is killed when
  // the thread that started it ends. Past `timeLimitSeconds` (0: no limit),
  // or once a stop is noted (base/stop.h), its whole group is ended:
  // SIGTERM, and SIGKILL to what is left after kGraceSeconds.
  bool leadsItsGroup = false;
  int timeLimitSeconds = 0;
  // Descriptors that become the program's standard output and standard
  // error; -1: this process's.
  int standardOutput = -1;
  int standardError = -1;
};

// Seconds a group being ended has between SIGTERM and SIGKILL.
inline constexpr int kGraceSeconds = 2;

// How a started program ended.
struct ProgramEnd {
  int exitStatus = -1;  // its exit status, or 128 plus the number of the signal that ended it
  int signal = 0;       // that signal, or 0 when it ended on its own
  bool pastTimeLimit = false;  // its group was ended at the time limit
  int stoppedBy = 0;           // its group was ended for this noted stop signal
};

// Starts the program with the default handling of break, broken pipes and
// oversized files, and waits for it to end. 0 when it ran, whatever its exit
// status; otherwise the errno of the failed start (fork or exec).
[[nodiscard]] int runProgram(const ProgramStart& start, ProgramEnd& end);
// The same; when it ran, `exitStatus` (if given) gets its exit status, or 128
// plus the number of the signal that ended it, and `endSignal` (if given)
// that signal, or 0 when it ended on its own.
[[nodiscard]] int runProgram(const ProgramStart& start, int* exitStatus = nullptr, int* endSignal = nullptr);

// Runs the program as runProgram does, with one more string in its
// environment: CORVELAN_DOS_REPORT_FD naming a descriptor on which a DOS
// layer program (the command interpreter) writes its final drive state when
// it ends. `report` gets what was written there, read only after the
// program has ended (so a program it left running cannot hold the caller
// up); empty when nothing was. ENOMEM when no descriptor can be made.
[[nodiscard]] int runReportingProgram(ProgramStart start, std::string& report, ProgramEnd& end);
[[nodiscard]] int runReportingProgram(ProgramStart start, std::string& report, int* exitStatus = nullptr,
                        int* endSignal = nullptr);

// Runs the program as runProgram does and collects its standard output: its
// first `limit` bytes in `output` (the rest is read and dropped, so the
// program never waits on a full pipe); what it writes on standard error is
// dropped. 0 when it ran, or the errno of the failed start.
int runProgramForOutput(ProgramStart start, std::string& output, ProgramEnd& end, std::size_t limit = 65536);

}  // namespace corvelan::dos
