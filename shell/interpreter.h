// The command interpreter: runs command lines with the built-in commands of
// the DOS interpreter, batch files and host programs, on the drives and
// names of the DOS layer. Its messages go to standard output, each ended by
// CR LF.
//
// Batch files run in the same interpreter, with the same current
// directories and environment, one line at a time: each line is read from
// the file at its offset when it is its turn, its "%" signs replaced by the
// batch parameters and environment values, and run. A batch file named in a
// batch file takes its place (the rest of the first one is not run); CALL
// runs one and comes back. DEL asks before it deletes "*.*" or the files of
// a directory, reading the answer from standard input (its end is no
// answer: nothing is deleted), and PAUSE waits only on a terminal.
//
// The errorlevel is the exit status of the last host program (low 8 bits),
// or what the last of the built-in DOS programs FIND, MOVE, XCOPY and
// CHOICE set (DELTREE sets 0); the other built-in commands leave it as it
// is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drives.h"
#include "dos/filesystem.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "shell/builtins.h"
#include "shell/commandcontext.h"
#include "shell/commandline.h"
#include "shell/devices.h"

namespace corvelan::shell {

class Interpreter {
 public:
  Interpreter(dos::FileSystem& fs, dos::Drives& drives, std::vector<std::string> environment);

  // Runs one command line (what follows "/C ").
  void runLine(std::string_view line);

  int errorLevel() const { return errorLevel_; }

  // The program a command word names, as a command line would find it
  // (.COM, .EXE, .BAT in the current DOS directory and on the DOS PATH,
  // and host programs on the host PATH); `onHostPath` tells which.
  bool locateProgram(const std::string& word, std::string& hostPath, bool& batch, bool& onHostPath) {
    return findProgram(word, hostPath, batch, &onHostPath);
  }

 private:
  // The table of built-in commands names the handlers below.
  friend std::span<const BuiltIn> builtInCommands();

  // A batch file being run: where its next line is and its parameters.
  struct BatchFrame {
    std::string hostPath;
    std::int64_t offset = 0;               // of the next line
    std::vector<std::string> parameters;  // %0, %1, ...; SHIFT drops the first
    bool ended = false;                   // by a GOTO to no label
  };
  // A batch file named without CALL in a batch file: it takes the place of
  // the one that named it once the line has run.
  struct Chain {
    bool pending = false;
    std::string hostPath;
    std::vector<std::string> parameters;
  };

  // A line of a batch file or of the command tail: expanded (batch), shown
  // (batch with the echo on), split at "|" and run.
  void executeLine(std::string_view line);
  void runPipeline(const std::vector<std::string>& segments);
  // One command with its redirections; IF, FOR and CALL run the command
  // they hold as a segment of their own.
  void executeSegment(std::string_view segment);
  void executeCommand(const std::string& word, std::string_view segment, std::string_view rest);
  void dispatch(const CommandLine& command);
  void runBatch(std::string hostPath, std::vector<std::string> parameters);
  bool stopped() const;  // EXIT, a chain, a GOTO, or the end of the batch file

  // The batch language's own commands, dispatched from the table of
  // shell/builtins.h; the DOS command families are units of their own
  // (shell/commandcontext.h) that the table names.
  void changeDrive(char drive);
  void echo(const CommandLine& command);
  void goTo(const CommandLine& command);
  void echoText(const CommandLine& command);  // "ECHO." alone is an empty line
  void remark(const CommandLine& command);
  void shiftParameters(const CommandLine& command);
  void exitInterpreter(const CommandLine& command);
  void loadHigh(std::string_view rest);  // runs the program it names
  void ifCommand(std::string_view rest);
  void forCommand(std::string_view rest);
  // A batch file named after CALL runs to its end and the caller goes on.
  void callBatch(std::string_view rest);
  // IF EXIST: a file matches the name; "dir\NUL": the directory is there.
  bool exists(std::string_view name);

  // Programs. A valid program name (8.3, no extension or .COM, .EXE, .BAT)
  // is looked for with .COM, .EXE and .BAT (or as given) in the current
  // directory, then in each directory of the DOS PATH, then by its plain
  // name on the host PATH. Any other word is looked for first by its plain
  // name on the host PATH (corvelan-logreport), then cut to 8.3 as DOS
  // cuts it in the DOS directories. False when there is none.
  // `onHostPath`, when given, tells whether it was found on the host PATH.
  bool findProgram(const std::string& word, std::string& hostPath, bool& batch, bool* onHostPath = nullptr);
  bool findDosProgram(const std::string& word, std::string& hostPath, bool& batch);
  bool findHostProgram(const std::string& word, std::string& hostPath);
  void runHostProgram(const std::string& hostPath, const CommandLine& command);
  // The environment a host program gets: the host PATH as its PATH, the DOS
  // PATH as CORVELAN_DOS_PATH.
  std::vector<std::string> hostEnvironment() const;

  // Qualifies a name cut to 8.3; a refused name is reported with `badName`
  // (or the drive message) and gives false.
  bool qualify(std::string_view name, dos::QualifiedName& q, std::string_view badName);
  // The prompt PROMPT sets, $P$G without one.
  std::string prompt() const;
  // A batch line with the echo on: a blank line, the prompt, the line.
  void showCommand(std::string_view line);

  dos::FileSystem& fs_;
  dos::Drives& drives_;
  // The DOS environment: its PATH is the DOS PATH, of DOS directories.
  std::vector<std::string> environment_;
  const StartSettings settings_;
  Devices devices_{fs_, environment_};
  MachineSettings machine_;
  // What the command units get; the errorlevel is set through it.
  CommandContext context_{fs_, drives_, environment_, settings_, devices_, machine_,
                          [this](int level) { errorLevel_ = level; }};
  bool echo_ = true;
  int callDepth_ = 0;
  int segmentDepth_ = 0;
  int errorLevel_ = 0;  // the exit status of the last program run, low 8 bits
  BatchFrame* batch_ = nullptr;  // the batch file whose line runs
  Chain chain_;
  bool calling_ = false;  // the next batch file runs as CALL runs it
  bool inFor_ = false;
  bool jumped_ = false;   // a GOTO found its label: the rest of the line is not run
  bool exited_ = false;   // EXIT: nothing more runs
};

}  // namespace corvelan::shell
