#include "shell/interpreter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "base/environmentsettings.h"
#include "base/failure.h"
#include "base/text.h"
#include "base/version.h"
#include "dos/hostnames.h"
#include "shell/batchlines.h"
#include "shell/console.h"
#include "shell/expansion.h"
#include "shell/filenames.h"
#include "shell/redirection.h"

namespace corvelan::shell {

namespace {

// CALL inside CALL: enough for any batch file, and an end to one that calls
// itself.
constexpr int kMaxCallDepth = 16;
// IF, FOR and CALL inside one another on one line.
constexpr int kMaxSegmentDepth = 32;

std::size_t firstNonBlank(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

// A file for the bytes between two commands of a pipe: a host file that no
// name leads to once it is made, gone when it is closed. A handle, or the
// refusal.
int pipeFile(dos::FileSystem& fs) {
  const char* dir = std::getenv(std::string(settings::kTemporaryDirectory).c_str());
  std::string path = (dir != nullptr && *dir != '\0' ? std::string(dir) : std::string(settings::kDefaultTemporaryDirectory)) +
                     "/.corvelan-pipe.XXXXXX";
  const int handle = fs.createTemporary(path, 0600);
  // Once open it needs no name; one that cannot be removed stays in the
  // temporary directory with what went through the pipe.
  if (handle >= 0) (void)fs.removeFile(path);
  return handle;
}

}  // namespace

Interpreter::Interpreter(dos::FileSystem& fs, dos::Drives& drives, std::vector<std::string> environment)
    : fs_(fs), drives_(drives), environment_(std::move(environment)), settings_(StartSettings::takeFrom(environment_)) {}

void Interpreter::runLine(std::string_view line) { executeLine(line); }

void Interpreter::showCommand(std::string_view line) {
  std::string shown = "\r\n" + prompt();
  shown.append(line);
  say(shown);
}

bool Interpreter::qualify(std::string_view name, dos::QualifiedName& q, std::string_view badName) {
  return qualifyOrSay(name, drives_, q, badName);
}

bool Interpreter::stopped() const {
  return exited_ || chain_.pending || jumped_ || (batch_ != nullptr && batch_->ended);
}

void Interpreter::executeLine(std::string_view line) {
  const std::size_t start = firstNonBlank(line);
  if (start < line.size() && line[start] == ':') return;  // a label
  const std::string text = batch_ != nullptr ? expandBatchLine(line, batch_->parameters, environment_) : std::string(line);
  const std::size_t first = firstNonBlank(text);
  if (first >= text.size()) return;
  jumped_ = false;
  if (batch_ != nullptr && echo_ && text[first] != '@') showCommand(text);
  // A "|" in a remark is part of the remark: a line put out of use with REM
  // runs no command. Its redirection is made, as "REM > LOG.T" makes an
  // empty LOG.T.
  std::string word;
  std::string_view rest;
  splitFirstWord(text, word, rest);
  if (sameWord(word, "REM")) {
    executeSegment(text);
    return;
  }
  runPipeline(splitPipeline(text));
}

void Interpreter::runPipeline(const std::vector<std::string>& segments) {
  if (segments.size() == 1) {
    executeSegment(segments[0]);
    return;
  }
  // One command after the other, as the DOS interpreter ran a pipe: the
  // output of each goes to a temporary file, which is the input of the next.
  int previous = -1;
  for (std::size_t i = 0; i < segments.size() && !stopped(); ++i) {
    int next = -1;
    Redirection pipe;
    if (previous >= 0) {
      if (fs_.seekTo(previous, 0) < 0) {  // the next command would read nothing of it
        fs_.closeFile(std::exchange(previous, -1));
        refuse(message::pipeFailed, failure::diskFull);
        break;
      }
      const bool taken = pipe.take(fs_, 0, previous);
      previous = -1;
      if (!taken) break;
    }
    if (i + 1 < segments.size()) {
      next = pipeFile(fs_);
      const int copy = next < 0 ? -1 : fcntl(next, F_DUPFD_CLOEXEC, 0);
      if (copy < 0 || !pipe.take(fs_, 1, copy)) {
        if (next >= 0) fs_.closeFile(next);
        refuse(message::pipeFailed, failure::diskFull);
        break;
      }
    }
    executeSegment(segments[i]);
    previous = next;
  }
  if (previous >= 0) fs_.closeFile(previous);
}

void Interpreter::executeSegment(std::string_view segment) {
  std::string word;
  std::string_view rest;
  splitFirstWord(segment, word, rest);
  if (word.empty()) return;
  if (segmentDepth_ >= kMaxSegmentDepth) {
    refuse(message::syntaxError, failure::illegalFunctionCall);
    return;
  }
  ++segmentDepth_;
  executeCommand(word, segment, rest);
  --segmentDepth_;
}

void Interpreter::executeCommand(const std::string& word, std::string_view segment, std::string_view rest) {
  const BuiltIn* builtIn = findBuiltIn(word);
  if (builtIn != nullptr && builtIn->runHeld != nullptr) {
    (this->*builtIn->runHeld)(rest);
    return;
  }
  const CommandLine command = parseCommandLine(segment);
  Redirection redirection;
  if (redirection.apply(fs_, drives_, devices_, command)) dispatch(command);
}

void Interpreter::callBatch(std::string_view rest) {
  calling_ = true;
  executeSegment(rest);
  calling_ = false;
}

void Interpreter::dispatch(const CommandLine& command) {
  const bool called = calling_;
  calling_ = false;
  const std::string& word = command.word;
  // The word after the redirections in front of it: IF, FOR and CALL there
  // are no command.
  const BuiltIn* builtIn = findBuiltIn(word);
  if (builtIn != nullptr && builtIn->command != nullptr) {
    builtIn->command(context_, command);
    return;
  }
  if (builtIn != nullptr && builtIn->run != nullptr) {
    (this->*builtIn->run)(command);
    return;
  }
  if (isDriveChange(word)) {
    changeDrive(upperCase(word[0]));
    return;
  }
  std::string hostPath;
  bool batch = false;
  if (!findProgram(word, hostPath, batch)) {
    refuse(message::badCommand, failure::fileNotFound, word);
    return;
  }
  if (!batch) {
    runHostProgram(hostPath, command);
    return;
  }
  std::vector<std::string> parameters{word};
  parameters.insert(parameters.end(), command.arguments.begin(), command.arguments.end());
  if (batch_ != nullptr && !called) {
    // A batch file named in a batch file takes its place.
    chain_ = {true, std::move(hostPath), std::move(parameters)};
  } else if (callDepth_ >= kMaxCallDepth) {
    refuse(message::callsTooDeep, failure::outOfMemory);
  } else {
    ++callDepth_;
    runBatch(std::move(hostPath), std::move(parameters));
    --callDepth_;
  }
}

void Interpreter::echoText(const CommandLine& command) { say(command.text); }

void Interpreter::remark(const CommandLine&) {}

void Interpreter::shiftParameters(const CommandLine&) {
  if (batch_ != nullptr && !batch_->parameters.empty()) batch_->parameters.erase(batch_->parameters.begin());
}

void Interpreter::exitInterpreter(const CommandLine&) { exited_ = true; }

void Interpreter::runBatch(std::string hostPath, std::vector<std::string> parameters) {
  BatchFrame frame{std::move(hostPath), 0, std::move(parameters), false};
  BatchFrame* const outer = batch_;
  const bool outerFor = inFor_;
  const int outerDepth = segmentDepth_;
  batch_ = &frame;
  inFor_ = false;
  segmentDepth_ = 0;
  while (!exited_ && !frame.ended) {
    std::string line;
    const int r = readBatchLine(fs_, frame.hostPath, frame.offset, line);
    if (r < 0) {
      refuse(message::batchMissing, failure::fileNotFound);
      break;
    }
    if (r == 0) break;
    executeLine(line);
    jumped_ = false;
    if (chain_.pending) {
      frame = {std::move(chain_.hostPath), 0, std::move(chain_.parameters), false};
      chain_ = {};
    }
  }
  batch_ = outer;
  inFor_ = outerFor;
  segmentDepth_ = outerDepth;
}

void Interpreter::changeDrive(char drive) {
  if (drives_.isMapped(drive)) {
    drives_.setCurrentDrive(drive);
  } else {
    refuse(message::invalidDrive, failure::deviceUnavailable);
  }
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
