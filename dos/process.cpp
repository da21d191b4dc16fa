#include "dos/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

extern char** environ;

namespace corvelan::dos {

namespace {

constexpr std::string_view kDrivePrefix = "CORVELAN_DRIVE_";

// More than any state text of 26 drives; the rest of a longer report is
// not read.
constexpr std::size_t kMaxReport = 65536;

std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: this one, as those below it are open.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

std::vector<std::string> processEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

std::string workingDirectory() {
  std::vector<char> buffer(PATH_MAX + 1);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return std::string();
  return std::string(buffer.data());
}

std::vector<std::string> programEnvironment(const std::vector<std::string>& environment, const Drives& drives) {
  const std::string stateKey = std::string(kStateVariable) + "=";
  const std::string reportKey = std::string(kReportFdVariable) + "=";
  const std::string noReplaceKey = std::string(kNoReplaceVariable) + "=";
  std::vector<std::string> out;
  out.reserve(environment.size() + 1);
  for (const std::string& e : environment) {
    if (e.starts_with(stateKey) || e.starts_with(reportKey) || e.starts_with(noReplaceKey)) continue;
    const std::size_t letter = kDrivePrefix.size();
    if (e.starts_with(kDrivePrefix) && e.size() > letter + 1 && e[letter + 1] == '=' && drives.isMapped(e[letter])) {
      out.push_back(e.substr(0, letter + 2) + drives.root(e[letter]));
      continue;
    }
    out.push_back(e);
  }
  out.push_back(stateKey + drives.stateText());
  return out;
}

int runProgram(const ProgramStart& start, int* exitStatus, int* endSignal) {
  // Everything the child needs is made before the fork.
  const std::vector<char*> argv = pointers(start.arguments);
  const std::vector<char*> envp = pointers(start.environment);
  int status[2];  // errno of a failed exec; nothing when the exec succeeds
  if (pipe2(status, O_CLOEXEC) != 0) return errno;
  // The child borrows this process's memory until its exec (vfork): none
  // of the caller's pages is copied for it, nor marked to be copied when
  // the caller next writes them. Until the exec it only changes what is its
  // own (signal handling, descriptor flags, working directory) and touches
  // nothing but what was made above.
  const pid_t pid = vfork();
  if (pid < 0) {
    const int error = errno;
    ::close(status[0]);
    ::close(status[1]);
    return error;
  }
  if (pid == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    if (start.inheritedDescriptor >= 0) {
      const int flags = fcntl(start.inheritedDescriptor, F_GETFD);
      if (flags >= 0) fcntl(start.inheritedDescriptor, F_SETFD, flags & ~FD_CLOEXEC);
    }
    if (!start.directory.empty() && chdir(start.directory.c_str()) != 0) {
      // start where the caller is
    }
    execve(start.path.c_str(), argv.data(), envp.data());
    const int error = errno;
    ssize_t ignored = ::write(status[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  ::close(status[1]);
  int error = 0;
  ssize_t got;
  do {
    got = ::read(status[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(status[0]);
  int waitStatus = 0;
  while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof error)) return error;
  if (exitStatus != nullptr) {
    *exitStatus = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  }
  if (endSignal != nullptr) *endSignal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
  return 0;
}

int runReportingProgram(ProgramStart start, std::string& report, int* exitStatus, int* endSignal) {
  report.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return ENOMEM;
  start.environment.push_back(std::string(kReportFdVariable) + "=" + std::to_string(fds[1]));
  start.inheritedDescriptor = fds[1];
  const int error = runProgram(start, exitStatus, endSignal);
  ::close(fds[1]);
  if (error == 0) {
    const int flags = fcntl(fds[0], F_GETFL);
    if (flags >= 0) fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n > 0) {
        report.append(buffer, static_cast<std::size_t>(n));
        if (report.size() > kMaxReport) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
  }
  ::close(fds[0]);
  return error;
}

}  // namespace corvelan::dos
