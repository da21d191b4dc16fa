/*
 * Runs a program for the end-to-end tests and collects what it prints. Station::run puts together
 * environment, working directory and arguments for the built corvelan and hands them to
 * runProgram, which tests also call directly for other programs. There a child process gets
 * /dev/null as standard input, while the parent reads its output to the end, waits for it and only
 * then reads the errors. A program that cannot be started shows as status 126 or 127, not as an
 * exception.
 */
#include "tests/station.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvelan::testsupport {

namespace fs = std::filesystem;

void Station::writeStandardBatch(std::string_view reportNumberLine) const {
  // The last line carries the report number: "REM 07" ends in 07.
  write("FBB/STATS/STATUS.BAT", dosText("@ECHO OFF\nCOPY FBBLOG.REP LOG.T\n" + std::string(reportNumberLine) + "\n"));
}

Station::Result Station::run(const std::vector<std::string>& environment, std::string_view workingDirectory,
                             const std::vector<std::string>& arguments) const {
  // The BBS's configuration is the station's own fbb.conf (at the top of
  // C:, often missing), never the machine's. --check asks systemctl and
  // crontab how the station's job is started: found first on the PATH,
  // these tell of none, whatever this machine runs.
  const std::string tools = fs::path(path("../host-tools")).lexically_normal().string();
  for (const char* name : {"systemctl", "crontab"}) {
    const std::string tool = tools + "/" + name;
    if (fs::exists(tool)) continue;
    write("../host-tools/" + std::string(name), "#!/bin/sh\nexit 1\n");
    // Without execute permission the PATH search would pass the file over and reach the machine's
    // own tool.
    fs::permissions(tool, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }
  std::vector<std::string> env = {"CORVELAN_DRIVE_C=" + root(),
                                  "PATH=" + tools + ":" + fs::absolute(buildDirectory()).string() +
                                      ":/usr/local/bin:/usr/bin:/bin",
                                  "FBBCONF=" + root() + "/fbb.conf"};
  for (const std::string& e : environment) {
    // The key includes the "=", so a variable whose name only begins alike is not replaced.
    const std::string key = e.substr(0, e.find('=') + 1);
    auto same = std::find_if(env.begin(), env.end(), [&](const std::string& s) { return s.rfind(key, 0) == 0; });
    if (same != env.end()) {
      *same = e;
    } else {
      env.push_back(e);
    }
  }
  const std::string cwd = workingDirectory.empty() ? root() : std::string(workingDirectory);
  std::vector<std::string> argv = {fs::absolute(buildDirectory() + "/corvelan").string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv, env, cwd);
}

Station::Result runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const std::string& workingDirectory) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  // Standard error goes to an unlinked scratch file, read when the program
  // has ended (two pipes would need polling).
  char errorsName[] = "/tmp/corvelan-stderr-XXXXXX";
  const int errorsFd = mkstemp(errorsName);
  if (errorsFd < 0) throw std::runtime_error("mkstemp");
  unlink(errorsName);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The pointers in args and envp lead into argv and env, which must stay alive and unchanged up
  // to execve.
  const std::vector<std::string> env = testsupport::withOwnBbsConfig(environment, workingDirectory);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(errorsFd, 2);
    close(errorsFd);
    close(out[0]);
    close(out[1]);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    if (chdir(workingDirectory.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // While the parent holds a write end, read never reports the end of the output and the loop
  // below would not finish.
  close(out[1]);
  Station::Result result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program killed by SIGKILL, signal 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The child's writes moved the file offset it shares with the parent, so pread names its own
  // position, starting from 0.
  for (off_t at = 0;;) {
    const ssize_t n = pread(errorsFd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    result.errors.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  close(errorsFd);
  return result;
}

}  // namespace corvelan::testsupport
