// Starting a host program: what it starts with, and how its end or a start
// that fails is told.
#include "dos/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/temp_directory.h"

namespace corvelan::dos {
namespace {

// The program and the interpreter ignore these; what they start must not.
constexpr int kIgnored[] = {SIGINT, SIGPIPE, SIGXFSZ};

class Ignoring {
 public:
  Ignoring() {
    for (int s : kIgnored) saved_.push_back(signal(s, SIG_IGN));
  }
  ~Ignoring() {
    for (std::size_t i = 0; i < saved_.size(); ++i) signal(kIgnored[i], saved_[i]);
  }

 private:
  std::vector<sighandler_t> saved_;
};

// The line of /proc/self/status that names the signals a child should
// ignore: those this process ignores, less the three.
std::string ignoredByChild() {
  const std::string status = testsupport::readFile("/proc/self/status");
  const std::size_t at = status.find("SigIgn:\t");
  unsigned long long mask = std::strtoull(status.c_str() + at + 8, nullptr, 16);
  for (int s : kIgnored) mask &= ~(1ULL << (s - 1));
  char line[64];
  std::snprintf(line, sizeof line, "SigIgn:\t%016llx\n", mask);
  return line;
}

TEST(RunProgram, StartsWithDefaultsInItsDirectoryAndTellsItsEnd) {
  testsupport::TempDirectory dir;
  const std::string here = workingDirectory();
  testsupport::writeFile(dir.path("plain"), "echo never\n");
  const Ignoring ignoring;
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);

  struct Case {
    const char* what;
    std::string path;
    std::string script;   // for /bin/sh -c
    std::string directory;
    int started;          // 0 or the errno of the start
    int exitStatus;
    int endSignal;
    std::string output;   // what the script wrote to "out"
  };
  const std::string out = " >> " + dir.path("out");
  const Case cases[] = {
      {"its directory, and the report descriptor kept open", "/bin/sh",
       "pwd" + out + "; echo reported >&" + std::to_string(report[1]), dir.path(), 0, 0, 0, dir.path() + "\n"},
      {"a directory that cannot be entered: where the caller is", "/bin/sh", "pwd" + out, dir.path("none"), 0, 0, 0,
       here + "\n"},
      {"its exit status", "/bin/sh", "exit 3", "", 0, 3, 0, ""},
      {"ended by a signal", "/bin/sh", "kill -TERM $$", "", 0, 128 + SIGTERM, SIGTERM, ""},
      {"break, broken pipes and oversized files not ignored", "/bin/sh", "grep SigIgn /proc/self/status" + out, "", 0,
       0, 0, ignoredByChild()},
      {"ended by break", "/bin/sh", "kill -INT $$", "", 0, 128 + SIGINT, SIGINT, ""},
      {"a program that is not there", dir.path("missing"), "", "", ENOENT, -1, -1, ""},
      {"a file that may not be run", dir.path("plain"), "", "", EACCES, -1, -1, ""},
  };
  for (const Case& c : cases) {
    ::unlink(dir.path("out").c_str());
    ProgramStart start;
    start.path = c.path;
    start.arguments = {"sh", "-c", c.script};
    start.environment = {"PATH=/usr/bin:/bin"};
    start.directory = c.directory;
    start.inheritedDescriptors = {report[1]};
    int exitStatus = -1;
    int endSignal = -1;
    EXPECT_EQ(runProgram(start, &exitStatus, &endSignal), c.started) << c.what;
    EXPECT_EQ(exitStatus, c.exitStatus) << c.what;
    EXPECT_EQ(endSignal, c.endSignal) << c.what;
    EXPECT_EQ(testsupport::readFile(dir.path("out")), c.output.empty() ? "<missing>" : c.output) << c.what;
  }
  // The caller's own descriptor is still close-on-exec, and the caller is
  // where it was.
  EXPECT_NE(fcntl(report[1], F_GETFD) & FD_CLOEXEC, 0);
  ::close(report[1]);
  char got[64] = {};
  EXPECT_EQ(::read(report[0], got, sizeof got), 9);
  EXPECT_EQ(std::string(got), "reported\n");
  ::close(report[0]);
  EXPECT_EQ(workingDirectory(), here);
}

TEST(RunProgram, ItsOutputCollectedWithinALimitAndItsErrorsDropped) {
  struct Case {
    std::string script;
    std::size_t limit;
    std::string output;
    int exitStatus;
  };
  // More than a pipe holds: the program never waits on it.
  const Case cases[] = {
      {"echo one; echo two >&2; exit 4", 100, "one\n", 4},
      {"head -c 300000 /dev/zero | tr '\\000' x", 5, "xxxxx", 0},
      {"head -c 300000 /dev/zero | tr '\\000' x", 300000, std::string(300000, 'x'), 0},
  };
  for (const Case& c : cases) {
    ProgramStart start;
    start.path = "/bin/sh";
    start.arguments = {"sh", "-c", c.script};
    start.environment = {"PATH=/usr/bin:/bin"};
    std::string output;
    ProgramEnd end;
    ASSERT_EQ(runProgramForOutput(start, output, end, c.limit), 0) << c.script;
    EXPECT_EQ(output, c.output) << c.script;
    EXPECT_EQ(end.exitStatus, c.exitStatus) << c.script;
  }
  ProgramStart missing;
  missing.path = "/nonexistent/program";
  missing.arguments = {"program"};
  std::string output;
  ProgramEnd end;
  EXPECT_EQ(runProgramForOutput(missing, output, end), ENOENT);
  EXPECT_EQ(output, "");
}

// True while the process runs (a zombie no longer does).
bool running(pid_t pid) {
  const std::string stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name = stat.rfind(')');
  return name != std::string::npos && stat.size() > name + 2 && stat[name + 2] != 'Z';
}

// What the script of a command line is told of its own process: its
// process group, and the foreground group of its terminal (-1: none).
const std::string kGroups = "read -r pid name state parent group session tty foreground rest < /proc/$$/stat; ";

TEST(RunProgram, ACommandLineLeadsItsGroupAndEndsWithinItsTimeLimit) {
  testsupport::TempDirectory dir;
  const std::string out = dir.path("out");
  ProgramStart start;
  start.path = "/bin/sh";
  start.environment = {"PATH=/usr/bin:/bin"};
  start.leadsItsGroup = true;
  start.timeLimitSeconds = 1;
  // A program it started in the background, and one in the foreground that
  // never ends: both are ended at the limit.
  start.arguments = {"sh", "-c", kGroups + "echo $group > " + out + "; sleep 30 & echo $! >> " + out + "; exec sleep 30"};
  ProgramEnd end;
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(runProgram(start, end), 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_TRUE(end.pastTimeLimit);
  EXPECT_EQ(end.stoppedBy, 0);
  EXPECT_EQ(end.signal, SIGTERM);
  EXPECT_GE(seconds, 1.0);
  EXPECT_LT(seconds, 1.0 + kGraceSeconds);
  int group = 0, background = 0;
  ASSERT_EQ(std::sscanf(testsupport::readFile(out).c_str(), "%d %d", &group, &background), 2);
  EXPECT_NE(group, getpgrp());  // a group of its own, ended with all it held
  EXPECT_FALSE(running(background));

  // Within its limit it ends as it likes.
  start.arguments = {"sh", "-c", "exit 4"};
  ASSERT_EQ(runProgram(start, end), 0);
  EXPECT_FALSE(end.pastTimeLimit);
  EXPECT_EQ(end.exitStatus, 4);
}

TEST(RunProgram, ACommandLineHasTheTerminalWhileItRuns) {
  // In a session of its own on a terminal, as a sysop's shell would start
  // the run: the command's group is the terminal's foreground while it
  // runs, and this process's group again after it.
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    ProgramStart start;
    start.path = "/bin/sh";
    start.arguments = {"sh", "-c", kGroups + "[ $group = $foreground ] && [ $group = $$ ]"};
    start.environment = {"PATH=/usr/bin:/bin"};
    start.leadsItsGroup = true;
    ProgramEnd end;
    const bool had = runProgram(start, end) == 0 && end.exitStatus == 0;
    _exit(had && tcgetpgrp(STDIN_FILENO) == getpgrp() ? 0 : 1);
  }
  char buffer[256];
  while (read(master, buffer, sizeof buffer) > 0) {
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace corvelan::dos
