#include "dos/process.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string_view>
#include <thread>

#include "base/environmentsettings.h"
#include "base/stop.h"

extern char** environ;

namespace corvelan::dos {

namespace {

constexpr std::string_view kDrivePrefix = settings::kDrive;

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
  const std::string throughKey = std::string(kWriteThroughVariable) + "=";
  std::vector<std::string> out;
  out.reserve(environment.size() + 1);
  for (const std::string& e : environment) {
    if (e.starts_with(stateKey) || e.starts_with(reportKey) || e.starts_with(noReplaceKey) ||
        e.starts_with(throughKey)) {
      continue;
    }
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

namespace {

// The terminal (standard input, output or error) whose foreground is this
// process's group, or -1.
[[gnu::noinline]] int foregroundTerminal() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (isatty(fd) == 1 && tcgetpgrp(fd) == getpgrp()) return fd;
  }
  return -1;
}

// Makes `group` the terminal's foreground. SIGTTOU is held back meanwhile:
// a group that is not in the foreground may then hand the terminal over.
void giveTerminal(int terminal, pid_t group) {
  sigset_t ttou, saved;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &saved);
  tcsetpgrp(terminal, group);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

using Clock = std::chrono::steady_clock;

// Waits until the group's leader `pid` has ended (it is left to be
// reaped), ending the group at the time limit or on a noted stop. A leader
// stopped from the terminal (which it has) stops this process too, and both
// go on together.
void waitForGroup(pid_t pid, const ProgramStart& start, int terminal, ProgramEnd& end) {
  const int leader = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  Clock::time_point deadline =
      start.timeLimitSeconds > 0 ? Clock::now() + std::chrono::seconds(start.timeLimitSeconds) : Clock::time_point::max();
  Clock::time_point killAt = Clock::time_point::max();
  bool ending = false;
  for (;;) {
    siginfo_t info{};
    const int options = WEXITED | WNOHANG | WNOWAIT | (terminal >= 0 ? WSTOPPED : 0);
    if (waitid(P_PID, static_cast<id_t>(pid), &info, options) == 0 && info.si_pid == pid) {
      if (info.si_code != CLD_STOPPED) break;
      waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOHANG);
      const Clock::time_point stoppedAt = Clock::now();
      giveTerminal(terminal, getpgrp());
      ::raise(SIGTSTP);
      // Time spent stopped by the user does not count against the limit.
      if (deadline != Clock::time_point::max()) deadline += Clock::now() - stoppedAt;
      if (tcgetpgrp(terminal) == getpgrp()) giveTerminal(terminal, pid);
      ::kill(-pid, SIGCONT);
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (!ending) {
      if (stopSignal() != 0) {
        end.stoppedBy = stopSignal();
      } else if (now >= deadline) {
        end.pastTimeLimit = true;
      }
      ending = end.stoppedBy != 0 || end.pastTimeLimit;
      if (ending) {
        ::kill(-pid, SIGTERM);
        ::kill(-pid, SIGCONT);
        killAt = now + std::chrono::seconds(kGraceSeconds);
      }
    } else if (now >= killAt) {
      ::kill(-pid, SIGKILL);
      killAt = Clock::time_point::max();
    }
    const Clock::time_point next = ending ? killAt : deadline;
    long wait = next == Clock::time_point::max()
                    ? -1
                    : std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
    // Without a descriptor of the leader, or to see it stop, it is looked
    // at again now and then.
    const long slice = leader < 0 ? 20 : terminal >= 0 ? 100 : -1;
    if (slice >= 0 && (wait < 0 || wait > slice)) wait = slice;
    pollfd fds[2];
    nfds_t count = 0;
    if (leader >= 0) fds[count++] = pollfd{leader, POLLIN, 0};
    if (!ending && stopDescriptor() >= 0) fds[count++] = pollfd{stopDescriptor(), POLLIN, 0};
    poll(fds, count, static_cast<int>(std::min<long>(wait, INT_MAX)));
  }
  if (leader >= 0) ::close(leader);
  if (ending) {
    // What the group's leader left running goes with it.
    ::kill(-pid, SIGKILL);
  }
}

// After the leader is reaped: waits (a second at most) until the rest of a
// group that was killed has gone, so that what it held is let go.
void waitForKilledGroup(pid_t group) {
  const Clock::time_point until = Clock::now() + std::chrono::seconds(1);
  while (::kill(-group, 0) == 0 && Clock::now() < until) {
    const timespec t{0, 5 * 1000 * 1000};
    nanosleep(&t, nullptr);
  }
}

}  // namespace

int runProgram(const ProgramStart& start, ProgramEnd& end) {
  end = ProgramEnd{};
  // Everything the child needs is made before the fork.
  const std::vector<char*> argv = pointers(start.arguments);
  const std::vector<char*> envp = pointers(start.environment);
  const int terminal = start.leadsItsGroup ? foregroundTerminal() : -1;
  const pid_t parent = getpid();
  int status[2];  // errno of a failed exec; nothing when the exec succeeds
  if (pipe2(status, O_CLOEXEC) != 0) return errno;
  // No signal is taken in the child before its handlers are reset: a
  // handler of this process would run there on this process's memory.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  // The child borrows this process's memory until its exec (vfork): none
  // of the caller's pages is copied for it, nor marked to be copied when
  // the caller next writes them. Until the exec it only changes what is its
  // own (signal handling, descriptor flags, process group, working
  // directory) and touches nothing but what was made above.
  const pid_t pid = vfork();
  if (pid < 0) {
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ::close(status[0]);
    ::close(status[1]);
    return error;
  }
  if (pid == 0) {
    for (const int s : {SIGINT, SIGPIPE, SIGXFSZ}) signal(s, SIG_DFL);
    // Handled signals get their default action here, as at the exec;
    // ignored ones stay ignored (a hang-up under nohup).
    for (const int s : {SIGTERM, SIGHUP}) {
      struct sigaction now {};
      if (sigaction(s, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) signal(s, SIG_DFL);
    }
    if (start.leadsItsGroup) {
      setpgid(0, 0);
      if (terminal >= 0) tcsetpgrp(terminal, getpid());  // SIGTTOU is held back
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);  // the caller is gone already
    }
    for (const int fd : start.inheritedDescriptors) {
      const int flags = fcntl(fd, F_GETFD);
      if (flags >= 0) fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    if (start.standardOutput >= 0 && ::dup2(start.standardOutput, STDOUT_FILENO) < 0) _exit(127);
    if (start.standardError >= 0 && ::dup2(start.standardError, STDERR_FILENO) < 0) _exit(127);
    if (!start.directory.empty() && chdir(start.directory.c_str()) != 0) {
      // start where the caller is
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    execve(start.path.c_str(), argv.data(), envp.data());
    const int error = errno;
    ssize_t ignored = ::write(status[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  ::close(status[1]);
  int error = 0;
  ssize_t got;
  do {
    got = ::read(status[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(status[0]);
  if (start.leadsItsGroup && got != static_cast<ssize_t>(sizeof error)) waitForGroup(pid, start, terminal, end);
  int waitStatus = 0;
  while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  if (start.leadsItsGroup) {
    if (terminal >= 0) giveTerminal(terminal, getpgrp());
    if (end.stoppedBy != 0 || end.pastTimeLimit) waitForKilledGroup(pid);
  }
  if (got == static_cast<ssize_t>(sizeof error)) return error;
  end.exitStatus = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  end.signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
  return 0;
}

int runProgram(const ProgramStart& start, int* exitStatus, int* endSignal) {
  ProgramEnd end;
  const int error = runProgram(start, end);
  if (error == 0 && exitStatus != nullptr) *exitStatus = end.exitStatus;
  if (error == 0 && endSignal != nullptr) *endSignal = end.signal;
  return error;
}

int runReportingProgram(ProgramStart start, std::string& report, ProgramEnd& end) {
  report.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return ENOMEM;
  start.environment.push_back(std::string(kReportFdVariable) + "=" + std::to_string(fds[1]));
  start.inheritedDescriptors.push_back(fds[1]);
  const int error = runProgram(start, end);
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

int runReportingProgram(ProgramStart start, std::string& report, int* exitStatus, int* endSignal) {
  ProgramEnd end;
  const int error = runReportingProgram(std::move(start), report, end);
  if (error == 0 && exitStatus != nullptr) *exitStatus = end.exitStatus;
  if (error == 0 && endSignal != nullptr) *endSignal = end.signal;
  return error;
}

int runProgramForOutput(ProgramStart start, std::string& output, ProgramEnd& end, std::size_t limit) {
  output.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) {
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return error;
  }
  // Read while the program runs: it may write more than the pipe holds.
  std::thread reader([&output, limit, in = fds[0]] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n > 0) {
        output.append(buffer, std::min(static_cast<std::size_t>(n), limit - std::min(limit, output.size())));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
  });
  start.standardOutput = fds[1];
  start.standardError = null;
  const int error = runProgram(start, end);
  ::close(null);
  ::close(fds[1]);  // the reader's end of data, once the program's copies are closed too
  reader.join();
  ::close(fds[0]);
  return error;
}

}  // namespace corvelan::dos
