/*
 * Forks a child whose output and error streams are pipes, puts the limits on it between fork and
 * exec, and follows it from the parent until standard output ends. One poll loop in the parent
 * collects both streams, calls the test's callbacks and enforces the time limit. The rest of
 * standard error is then read, and only after that is the child reaped for its status and peak
 * memory.
 */
#include "tests/limited_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "testsupport/station_tree.h"

namespace corvelan::testsupport {

namespace {

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The pointers borrow the strings' own storage, so `texts` must outlive the result and stay
// unchanged. The closing null is the end mark execve needs.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

// In the child, before exec: only async-signal-safe calls.
[[noreturn]] void startChild(int output, int errors, const std::vector<char*>& argv, const std::vector<char*>& envp,
                             const std::string& directory, const Limits& limits) {
  setpgid(0, 0);
  dup2(output, STDOUT_FILENO);
  dup2(errors, STDERR_FILENO);
  const int devnull = open("/dev/null", O_RDONLY);
  if (devnull >= 0) dup2(devnull, STDIN_FILENO);
  // Signals the test process ignores stay ignored across exec otherwise.
  signal(SIGINT, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Soft and hard limit are set alike, so an unprivileged child cannot raise its own again. Zero
  // is a real limit; only negative values mean none.
  if (limits.largestFile >= 0) {
    const rlimit limit{static_cast<rlim_t>(limits.largestFile), static_cast<rlim_t>(limits.largestFile)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  }
  // Out of the bounding set, a capability is not regained by exec, root or not.
  for (int capability : limits.capabilitiesDropped) {
    if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) _exit(125);
  }
  if (chdir(directory.c_str()) != 0) _exit(126);
  execve(argv[0], argv.data(), envp.data());
  // Reached only when execve fails. The parent sees these codes as the status: 125 for a limit not
  // set, 126 for the directory, 127 for the program.
  _exit(127);
}

}  // namespace

bool canDropCapabilities() {
  // CAP_SETPCAP is capability 8; a child tries, so this process keeps it.
  const pid_t pid = fork();
  if (pid == 0) _exit(prctl(PR_CAPBSET_DROP, 8, 0, 0, 0) == 0 ? 0 : 1);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

LimitedResult runLimited(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         const std::string& workingDirectory, const Limits& limits) {
  int out[2], err[2];
  // Close-on-exec drops the pipe ends at exec; the copies dup2 makes on 1 and 2 lack the flag and
  // stay open.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Built before the fork, since allocating memory is not async-signal-safe in the child.
  const std::vector<char*> args = pointers(argv);
  const std::vector<std::string> env = withOwnBbsConfig(environment, workingDirectory);
  const std::vector<char*> envp = pointers(env);
  const double start = now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) startChild(out[1], err[1], args, envp, workingDirectory, limits);
  // While the parent held a write end, its reads would never come to an end.
  close(out[1]);
  close(err[1]);
  setpgid(pid, pid);  // also here, so that signals to the group cannot miss it

  LimitedResult result;
  // One read from a pipe into `into`; false at its end.
  const auto take = [](int fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
    return n > 0 || (n < 0 && errno == EINTR);
  };
  bool errorsOpen = true;
  for (bool open = true; open;) {
    // poll skips a negative descriptor, so an ended error pipe no longer wakes the loop.
    pollfd p[2] = {{out[0], POLLIN, 0}, {errorsOpen ? err[0] : -1, POLLIN, 0}};
    const int ready = poll(p, 2, 2);
    if (ready > 0 && p[1].revents != 0) {
      const std::size_t before = result.errors.size();
      errorsOpen = take(err[0], result.errors);
      if (limits.afterErrors && result.errors.size() > before) limits.afterErrors(result.errors);
    }
    if (ready > 0 && p[0].revents != 0) open = take(out[0], result.output);
    const double elapsed = now() - start;
    if (limits.whileRunning && open) limits.whileRunning(pid, elapsed);
    // The negative id kills the whole group, including descendants that hold the pipes open. The
    // loop then runs on to collect what was already written.
    if (elapsed > limits.seconds && !result.hung) {
      result.hung = true;
      kill(-pid, SIGKILL);
    }
  }
  close(out[0]);
  // What is left on standard error once standard output has ended.
  while (errorsOpen) errorsOpen = take(err[0], result.errors);
  close(err[0]);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.seconds = now() - start;
  result.peakKilobytes = usage.ru_maxrss;
  // A child killed by SIGKILL (9) gives 128 + 9 = 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace corvelan::testsupport
