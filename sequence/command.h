// Command execution: every piece of housekeeping of the run is one command
// line handed to the command interpreter.
//
// The interpreter is the DOS name in the first environment string that
// begins with "COMSPEC=", else "\COMMAND.COM" on the current drive, mapped to
// a host executable like any file name. It is started with the tail text
// "/C <line>" as its one argument (no argument for an empty line), in the
// host directory of the current DOS directory, with the program's
// environment plus two strings of the DOS layer:
//   CORVELAN_DOS_STATE      the current drive and every drive's directory,
//   CORVELAN_DOS_REPORT_FD  a descriptor on which the interpreter writes its
//                           final state and the outcome of the line when it
//                           ends (dos/commandoutcome.h).
// The drive and the directories it reports replace the program's, so a CD
// or a drive change ("D:") run as a command carries over to the rest of the
// run, as one current drive and one current directory per drive serve every
// program. An interpreter that reports nothing leaves them as they were.
//
// Each line's interpreter leads a process group of its own (dos/process.h):
// it has the terminal while it runs, it ends when the run is killed, and it
// keeps the station's lock open, so that what a killed run left running
// still holds the station. Past the time limit its group is ended and the
// run stops with "Device timeout", the cause naming the line and the limit;
// on a stop (base/stop.h) its group is ended and RunStopped thrown. Either
// way the temporaries its copies left in C:\FBB, C:\FBB\STATS and the
// current directory are removed.
//
// The outcome is the one the interpreter reports; an interpreter that ends
// by a signal before it reported one (it crashed, it was killed) failed
// with "Path/File access error"; one that ends on its own and reports
// none leaves the outcome untold.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drives.h"
#include "dos/filesystem.h"
#include "stage/commandlines.h"
#include "stage/run.h"

namespace corvelan {

// The command tail text for a line: "/C", one blank, the line's bytes
// unchanged; empty for an empty line. A line of more than 124 characters is
// "Illegal function call".
std::string commandTail(std::string_view commandLine);

class InterpreterCommandRunner : public CommandRunner {
 public:
  // `timeLimitSeconds`: what each line may take; 0: no limit.
  InterpreterCommandRunner(dos::FileSystem& fs, dos::Drives& drives, std::vector<std::string> environment,
                           int timeLimitSeconds = 0);
  dos::CommandOutcome runCommand(std::string_view commandLine) override;
  dos::CommandOutcome runCommandWith(std::string_view commandLine, const std::vector<std::string>& environment) override;
  // The descriptor every line's programs keep open, asked before each line
  // (-1: none).
  void keepOpen(std::function<int()> descriptor) { keptOpen_ = std::move(descriptor); }

 private:
  void removeTemporariesOfEndedCopies();

  dos::FileSystem& fs_;
  dos::Drives& drives_;
  std::vector<std::string> environment_;
  int timeLimitSeconds_;
  std::function<int()> keptOpen_;
};

}  // namespace corvelan
