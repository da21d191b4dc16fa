/*
 * Runs one command line of the run in an interpreter process and brings its effects back.
 * runCommand goes through runCommandWith, which builds the tail, finds the host executable, starts
 * it, and splits what it reported into a drive state and an outcome. The state goes into the
 * shared drives before a stop, a time limit or a signal is acted on, so a directory change holds
 * even when the call then throws.
 */
#include "sequence/command.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/cause.h"
#include "base/failure.h"
#include "base/stop.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "dos/process.h"
#include "dos/filewriter.h"

namespace corvelan {

namespace {

// Counts the line alone: with "/C " before it, the longest tail is 124 + 3 = 127 characters.
constexpr std::size_t kMaxCommandLine = 124;

// The host executable of the interpreter, or an empty text when the name
// cannot be qualified or mapped, or names no executable file.
std::string interpreterPath(dos::FileSystem& fs, const dos::Drives& drives, const std::string& dosName) {
  dos::QualifiedName q;
  // A pattern could stand for several files, so it counts as no interpreter at all.
  if (dos::qualifyNameOrRefuse(dosName, drives, q) != 0 || q.hasWildcard) return std::string();
  dos::HostName host;
  if (dos::resolveHostName(fs, drives, q, host) < 0) return std::string();
  if (!host.exists || host.type != dos::HostEntry::Type::regular) return std::string();
  if (fs.checkExecutable(host.path) != 0) return std::string();
  return host.path;
}

// The host directory of the current DOS directory, where the interpreter
// starts; the drive root when that cannot be mapped.
std::string startDirectory(dos::FileSystem& fs, const dos::Drives& drives) {
  const char drive = drives.currentDrive();
  // Asked first, so that the root below is taken only from a mapped drive.
  if (!drives.isMapped(drive)) return std::string();
  std::string directory;
  if (dos::currentHostDirectory(fs, drives, directory) == 0) return directory;
  return drives.root(drive);
}

}  // namespace

std::string commandTail(std::string_view commandLine) {
  if (commandLine.size() > kMaxCommandLine) raiseFailure(failure::illegalFunctionCall);
  // An empty text, not a bare "/C ", lets runCommandWith leave the argument out.
  if (commandLine.empty()) return std::string();
  std::string tail = "/C ";
  tail.append(commandLine);
  return tail;
}

InterpreterCommandRunner::InterpreterCommandRunner(dos::FileSystem& fs, dos::Drives& drives,
                                                   std::vector<std::string> environment, int timeLimitSeconds)
    : fs_(fs), drives_(drives), environment_(std::move(environment)), timeLimitSeconds_(timeLimitSeconds) {}

// Gathers the directories that can be mapped and skips the others without raising a failure. The
// current directory is the one the ended interpreter reported, since its state has been applied by
// then.
void InterpreterCommandRunner::removeTemporariesOfEndedCopies() {
  std::vector<std::string> directories;
  for (const std::string_view name : {"C:\\FBB", "C:\\FBB\\STATS"}) {
    dos::QualifiedName q;
    dos::HostName host;
    if (dos::qualifyNameOrRefuse(name, drives_, q) == 0 && dos::resolveHostName(fs_, drives_, q, host) == 0 &&
        host.exists && host.type == dos::HostEntry::Type::directory) {
      directories.push_back(host.path);
    }
  }
  std::string current;
  if (drives_.isMapped(drives_.currentDrive()) && dos::currentHostDirectory(fs_, drives_, current) == 0) {
    directories.push_back(current);
  }
  for (std::size_t i = 0; i < directories.size(); ++i) {
    // Searches only the entries before i, so each directory is cleaned once. With FBB, STATS,
    // STATS the third is found at index 1 and skipped, which happens when the current directory is
    // C:\FBB\STATS.
    if (std::find(directories.begin(), directories.begin() + static_cast<long>(i), directories[i]) ==
        directories.begin() + static_cast<long>(i)) {
      dos::removeLeftTemporaries(fs_, directories[i]);
    }
  }
}

dos::CommandOutcome InterpreterCommandRunner::runCommand(std::string_view commandLine) {
  return runCommandWith(commandLine, {});
}

dos::CommandOutcome InterpreterCommandRunner::runCommandWith(std::string_view commandLine,
                                                             const std::vector<std::string>& environment) {
  stopWhenAsked();
  const std::string tail = commandTail(commandLine);
  // The name comes from the runner's own strings; a COMSPEC among the extra strings of one call
  // does not change the interpreter.
  const std::string path = interpreterPath(fs_, drives_, interpreterName(environment_));
  if (path.empty()) raiseFailure(failure::illegalFunctionCall);

  dos::ProgramStart start;
  start.path = path;
  start.arguments.push_back(path);
  if (!tail.empty()) start.arguments.push_back(tail);
  start.environment = dos::programEnvironment(environment_, drives_);
  // Appended, not merged: a name in both lists stands twice, the runner's own string first.
  start.environment.insert(start.environment.end(), environment.begin(), environment.end());
  start.directory = startDirectory(fs_, drives_);
  start.leadsItsGroup = true;
  start.timeLimitSeconds = timeLimitSeconds_;
  // Calling an empty std::function would throw, so a runner without keepOpen skips this.
  if (keptOpen_) {
    const int fd = keptOpen_();
    if (fd >= 0) start.inheritedDescriptors.push_back(fd);
  }
  std::string reported;
  dos::ProgramEnd end;
  const int error = dos::runReportingProgram(std::move(start), reported, end);
  const int endSignal = end.signal;
  if (error != 0) {
    // Noted before the raise below, which leaves the function.
    noteFailureFile(interpreterName(environment_), path);
    noteHostError(error);
  }
  if (error == ENOMEM || error == EAGAIN) raiseFailure(failure::outOfMemory);
  if (error != 0) raiseFailure(failure::illegalFunctionCall);

  // One current drive and one current directory per drive for every
  // program: what the interpreter left is the program's from now on.
  std::string state;
  dos::CommandOutcome outcome;
  dos::splitReport(reported, state, outcome);
  drives_.applyStateText(state);
  if (end.stoppedBy != 0 || end.pastTimeLimit) removeTemporariesOfEndedCopies();
  // Tested before the time limit, so a stop wins when both are set.
  if (end.stoppedBy != 0) throw RunStopped(end.stoppedBy, RunStopped::When::commandEnded);
  if (end.pastTimeLimit) {
    noteCauseText(std::string(commandLine) + " ran past its time limit of " + std::to_string(timeLimitSeconds_) +
                  " s (CORVELAN_COMMAND_TIMEOUT) and was ended with every program it had started");
    raiseFailure(failure::deviceTimeout);
  }
  // The stop was noted but did not end the command; the run ends here with the command's state
  // already taken over.
  if (stopSignal() != 0) throw RunStopped(stopSignal(), RunStopped::When::afterCommand);
  // A reported outcome outranks the signal; only an untold one is replaced.
  if (outcome.end == dos::CommandOutcome::End::untold && endSignal != 0) {
    // Gives the name without "SIG", or null for a number it does not know; then the brackets are
    // left out and only the number is told.
    const char* name = sigabbrev_np(endSignal);
    outcome = dos::CommandOutcome::failedWith(
        failure::pathFileAccessError, "the command interpreter was ended by signal " + std::to_string(endSignal) +
                                          (name != nullptr ? std::string(" (SIG") + name + ")" : std::string()));
  }
  return outcome;
}

}  // namespace corvelan
