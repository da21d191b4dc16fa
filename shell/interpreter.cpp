#include "shell/interpreter.h"

#include "base/failure.h"
#include "dos/hostnames.h"
#include "dos/uniquefd.h"
#include "shell/batchlines.h"
#include "shell/console.h"
#include "shell/filenames.h"
#include "shell/redirection.h"

namespace corvelan::shell {

namespace {

using dos::upperCase;

// CALL inside CALL: enough for any batch file, and an end to one that calls
// itself.
constexpr int kMaxCallDepth = 16;

bool isDriveWord(std::string_view word) {
  return word.size() == 2 && word[1] == ':' && upperCase(word[0]) >= 'A' && upperCase(word[0]) <= 'Z';
}

bool readWholeFile(dos::FileSystem& fs, const std::string& hostPath, std::string& bytes) {
  const dos::UniqueFd fd(fs, fs.openForReading(hostPath));
  if (!fd) return false;
  char buffer[4096];
  for (;;) {
    const long n = fs.readBytes(fd.get(), buffer, sizeof buffer);
    if (n <= 0) return n == 0;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

Interpreter::Interpreter(dos::FileSystem& fs, dos::Drives& drives, std::vector<std::string> environment)
    : fs_(fs), drives_(drives), environment_(std::move(environment)) {}

void Interpreter::runLine(std::string_view line) {
  const Outcome outcome = execute(line, false);
  if (!outcome.chainTo.empty()) runBatch(outcome.chainTo);
}

std::string Interpreter::prompt() const {
  const char drive = drives_.currentDrive();
  return std::string(1, drive) + ":\\" + drives_.currentDirectory(drive) + ">";
}

bool Interpreter::qualify(std::string_view name, dos::QualifiedName& q, std::string_view badName) {
  return qualifyOrSay(name, drives_, q, badName);
}

Interpreter::Outcome Interpreter::execute(std::string_view line, bool inBatch) {
  const CommandLine command = parseCommandLine(line);
  if (command.word.empty() || command.word[0] == ':') return {};  // empty line, or a label
  if (inBatch && echo_ && !command.quiet) {
    std::string shown = prompt();
    shown.append(line);
    say(shown);
  }
  Redirection redirection;
  if (!redirection.apply(fs_, drives_, command)) return {};
  return dispatch(command, inBatch);
}

Interpreter::Outcome Interpreter::dispatch(const CommandLine& command, bool inBatch) {
  const std::string& word = command.word;
  if (isDriveWord(word)) {
    changeDrive(upperCase(word[0]));
  } else if (sameWord(word, "CD") || sameWord(word, "CHDIR")) {
    changeDirectory(command);
  } else if (sameWord(word, "DEL") || sameWord(word, "ERASE")) {
    deleteFiles(command);
  } else if (sameWord(word, "COPY")) {
    copyFiles(command);
  } else if (sameWord(word, "REN") || sameWord(word, "RENAME")) {
    renameFiles(command);
  } else if (sameWord(word, "ECHO")) {
    echo(command);
  } else if (sameWord(word, "ECHO.")) {
    say(command.text);  // "ECHO." alone is an empty line
  } else if (sameWord(word, "REM")) {
    // a remark
  } else if (sameWord(word, "CALL")) {
    // A batch file named after CALL runs to its end and the caller goes on.
    if (callDepth_ >= kMaxCallDepth) {
      refuse(message::callsTooDeep, failure::outOfMemory);
      return {};
    }
    ++callDepth_;
    execute(command.text, false);
    --callDepth_;
  } else {
    std::string hostPath;
    bool batch = false;
    if (!findProgram(word, hostPath, batch)) {
      refuse(message::badCommand, failure::fileNotFound, word);
    } else if (batch) {
      // A batch file named in a batch file takes its place; at the top it
      // simply runs.
      if (inBatch) return {hostPath};
      runBatch(hostPath);
    } else {
      runHostProgram(hostPath, command);
    }
  }
  return {};
}

void Interpreter::runBatch(std::string hostPath) {
  while (!hostPath.empty()) {
    std::string bytes;
    if (!readWholeFile(fs_, hostPath, bytes)) {
      refuse(message::batchMissing, failure::fileNotFound);
      return;
    }
    std::string next;
    for (const std::string& line : batchLines(bytes)) {
      Outcome outcome = execute(line, true);
      if (!outcome.chainTo.empty()) {
        next = std::move(outcome.chainTo);
        break;
      }
    }
    hostPath = std::move(next);
  }
}

void Interpreter::changeDrive(char drive) {
  if (drives_.isMapped(drive)) {
    drives_.setCurrentDrive(drive);
  } else {
    refuse(message::invalidDrive, failure::deviceUnavailable);
  }
}

void Interpreter::changeDirectory(const CommandLine& command) {
  if (command.arguments.size() > 1) {
    refuse(message::tooManyParameters, failure::illegalFunctionCall);
    return;
  }
  if (command.arguments.empty() || isDriveWord(command.arguments[0])) {
    // Show the current directory of the drive.
    const char drive = command.arguments.empty() ? drives_.currentDrive() : upperCase(command.arguments[0][0]);
    if (!drives_.isMapped(drive)) {
      refuse(message::invalidDrive, failure::deviceUnavailable);
      return;
    }
    say(std::string(1, drive) + ":\\" + drives_.currentDirectory(drive));
    return;
  }
  dos::QualifiedName q;
  if (!qualify(command.arguments[0], q, message::invalidDirectory)) return;
  dos::HostName host;
  if (q.hasWildcard || dos::resolveHostName(fs_, drives_, q, host) < 0 || !host.exists ||
      host.type != dos::HostEntry::Type::directory) {
    refuse(message::invalidDirectory, failure::pathNotFound, q.text);
    return;
  }
  // The directory as DOS keeps it: "\" between the components, each in
  // its plain form.
  std::vector<std::string> components = q.components();
  if (components.back().empty()) components.pop_back();
  std::string directory;
  for (const std::string& c : components) {
    if (!directory.empty()) directory += '\\';
    directory += dos::componentDosName(c);
  }
  drives_.setCurrentDirectory(q.drive, std::move(directory));
}

void Interpreter::echo(const CommandLine& command) {
  if (command.arguments.empty()) {
    say(echo_ ? message::echoOn : message::echoOff);
  } else if (command.arguments.size() == 1 && sameWord(command.arguments[0], "OFF")) {
    echo_ = false;
  } else if (command.arguments.size() == 1 && sameWord(command.arguments[0], "ON")) {
    echo_ = true;
  } else {
    say(command.text);
  }
}

}  // namespace corvelan::shell
