// Starting a host program: what it starts with, and how its end or a start
// that fails is told.
#include "dos/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace
}  // namespace corvelan::dos
