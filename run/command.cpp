#include "run/command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "dos/process.h"

namespace corvelan {

namespace {

constexpr std::size_t kMaxCommandLine = 124;
constexpr std::string_view kComspec = "COMSPEC=";

// A pipe whose two ends are closed when this goes out of scope.
struct Pipe {
  int fds[2] = {-1, -1};
  bool open() { return pipe2(fds, O_CLOEXEC) == 0; }
  void closeEnd(int i) {
    if (fds[i] >= 0) ::close(fds[i]);
    fds[i] = -1;
  }
  ~Pipe() {
    closeEnd(0);
    closeEnd(1);
  }
};

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// The host executable of the interpreter, or an empty text when the name
// cannot be qualified or mapped, or names no executable file.
std::string interpreterPath(dos::FileSystem& fs, const dos::Drives& drives, const std::string& dosName) {
  try {
    const dos::QualifiedName q = dos::qualifyName(dosName, drives);
    if (q.hasWildcard) return std::string();
    dos::HostName host;
    if (dos::resolveHostName(fs, drives, q, host) < 0) return std::string();
    if (!host.exists || host.type != dos::HostEntry::Type::regular) return std::string();
    if (access(host.path.c_str(), X_OK) != 0) return std::string();
    return host.path;
  } catch (const RunError&) {
    return std::string();
  }
}

// The host directory of the current DOS directory, where the interpreter
// starts; the drive root when that cannot be mapped.
std::string startDirectory(dos::FileSystem& fs, const dos::Drives& drives) {
  const char drive = drives.currentDrive();
  if (!drives.isMapped(drive)) return std::string();
  try {
    // The directory that holds a relative name is the current directory.
    const dos::QualifiedName q = dos::qualifyName("X", drives);
    std::string directory;
    if (dos::resolveParentDirectory(fs, drives, q, directory) == 0) return directory;
  } catch (const RunError&) {
  }
  return drives.root(drive);
}

// Reads what the interpreter reported; the pipe is read only after the
// interpreter has ended, so a program it left running cannot hold us up.
std::string readReport(int fd) {
  std::string text;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > 65536) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  return text;
}

}  // namespace

std::string commandTail(std::string_view commandLine) {
  if (commandLine.size() > kMaxCommandLine) raiseFailure(failure::illegalFunctionCall);
  if (commandLine.empty()) return std::string();
  std::string tail = "/C ";
  tail.append(commandLine);
  return tail;
}

std::string interpreterName(const std::vector<std::string>& environment) {
  for (const std::string& s : environment) {
    if (startsWith(s, kComspec)) return s.substr(kComspec.size());
  }
  return "\\COMMAND.COM";
}

InterpreterCommandRunner::InterpreterCommandRunner(dos::FileSystem& fs, dos::Drives& drives,
                                                   std::vector<std::string> environment)
    : fs_(fs), drives_(drives), environment_(std::move(environment)) {}

void InterpreterCommandRunner::runCommand(std::string_view commandLine) {
  const std::string tail = commandTail(commandLine);
  const std::string path = interpreterPath(fs_, drives_, interpreterName(environment_));
  if (path.empty()) raiseFailure(failure::illegalFunctionCall);

  Pipe report;  // the interpreter's final state
  if (!report.open()) raiseFailure(failure::outOfMemory);

  dos::ProgramStart start;
  start.path = path;
  start.arguments.push_back(path);
  if (!tail.empty()) start.arguments.push_back(tail);
  start.environment = dos::programEnvironment(environment_, drives_);
  start.environment.push_back(std::string(dos::kReportFdVariable) + "=" + std::to_string(report.fds[1]));
  start.directory = startDirectory(fs_, drives_);
  start.inheritedDescriptor = report.fds[1];
  const int error = dos::runProgram(start);
  report.closeEnd(1);
  if (error == ENOMEM || error == EAGAIN) raiseFailure(failure::outOfMemory);
  if (error != 0) raiseFailure(failure::illegalFunctionCall);

  const std::string reported = readReport(report.fds[0]);
  if (reported.empty()) return;
  dos::Drives after = drives_;
  after.applyStateText(reported);
  for (char d = 'A'; d <= 'Z'; ++d) {
    if (drives_.isMapped(d)) drives_.setCurrentDirectory(d, after.currentDirectory(d));
  }
}

}  // namespace corvelan
