// How a command line ended, as the command interpreter tells the program
// that started it.
//
// When the environment of the interpreter holds CORVELAN_DOS_REPORT_FD=<n>,
// it writes to descriptor n, when it ends, the report text
//
//   <drive state>  LF  <outcome line>  LF
//
// The drive state is Drives::stateText ("C;A=;C=FBB\STATS"). The outcome
// line is one of
//
//   COMPLETED                    every command of the line did what it was asked
//   FAILED <n> <cause>           a command refused; n is the number of the
//                                failure in the run's failure table (53 File
//                                not found, 61 Disk full, 70 Permission
//                                denied, 75 Path/File access error, ...),
//                                the cause the interpreter's message with
//                                the name it concerns
//
// For a batch file the first command of it that failed decides. A report
// without an outcome line (only the state, or nothing at all) tells nothing
// about the outcome: the caller then goes on as if it had completed.
#pragma once

#include <string>
#include <string_view>

namespace corvelan::dos {

struct CommandOutcome {
  enum class End { untold, completed, failed };
  End end = End::untold;
  int failure = 0;    // failed: 1 to 255, a row of the failure table
  std::string cause;  // failed: one line for the sysop

  bool failed() const { return end == End::failed; }

  static CommandOutcome completed() { return {End::completed, 0, {}}; }
  static CommandOutcome failedWith(int failure, std::string cause);
};

// "COMPLETED", "FAILED <n> <cause>" or, for an untold outcome, an empty
// text. Line breaks and other control bytes of the cause become blanks.
std::string outcomeLine(const CommandOutcome& outcome);
// The outcome of an outcome line; untold for anything else.
CommandOutcome parseOutcomeLine(std::string_view line);

// The whole report text, and its two parts read back: the state is
// everything before the first line feed (all of it when there is none).
std::string reportText(std::string_view state, const CommandOutcome& outcome);
void splitReport(std::string_view report, std::string& state, CommandOutcome& outcome);

}  // namespace corvelan::dos
