// The command interpreter: runs command lines with the built-in commands
// CD, DEL, COPY, REN, REM, ECHO and CALL, batch files and host programs, on
// the drives and names of the DOS layer. Its messages go to standard output,
// each ended by CR LF.
//
// Batch files run line by line in the same interpreter, with the same
// current directories. There is no GOTO, IF or FOR, and no variables: "%1"
// and the like are passed on as written; ":" lines are labels and skipped.
// A batch file named in a batch file takes its place (the rest of the first
// one is not run); CALL runs one and comes back. DEL deletes what matches
// without asking, also for "*.*": nobody is there to answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/drives.h"
#include "dos/filesystem.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "shell/commandline.h"

namespace corvelan::shell {

class Interpreter {
 public:
  Interpreter(dos::FileSystem& fs, dos::Drives& drives, std::vector<std::string> environment);

  // Runs one command line (what follows "/C ").
  void runLine(std::string_view line);

 private:
  // What a line asks of the batch file that holds it: go on, or end it and
  // go on with another batch file (a batch named without CALL).
  struct Outcome {
    std::string chainTo;  // host path of the batch file to go on with
  };

  Outcome execute(std::string_view line, bool inBatch);
  Outcome dispatch(const CommandLine& command, bool inBatch);
  void runBatch(std::string hostPath);

  // Built-in commands.
  void changeDirectory(const CommandLine& command);
  void changeDrive(char drive);
  void echo(const CommandLine& command);
  void deleteFiles(const CommandLine& command);
  void renameFiles(const CommandLine& command);
  void copyFiles(const CommandLine& command);
  // The bytes of `sources`, one after another, become the file `target`;
  // nothing is copied when the target is one of them.
  void copyInto(const std::vector<dos::FoundFile>& sources, const dos::HostName& target,
                const std::string& targetName);

  // Programs: a valid program name in the current directory (with .COM,
  // .EXE, .BAT, or as given with one of them), else the plain name on the
  // host PATH. False when there is none.
  bool findProgram(const std::string& word, std::string& hostPath, bool& batch);
  void runHostProgram(const std::string& hostPath, const CommandLine& command);

  // Qualifies a name; a refused name is reported with `badName` (or the
  // drive message) and gives false.
  bool qualify(std::string_view name, dos::QualifiedName& q, std::string_view badName);
  std::string prompt() const;

  dos::FileSystem& fs_;
  dos::Drives& drives_;
  std::vector<std::string> environment_;
  bool echo_ = true;
  int callDepth_ = 0;
  int errorLevel_ = 0;  // the exit status of the last program run, low 8 bits
};

}  // namespace corvelan::shell
