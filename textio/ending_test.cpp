#include "textio/ending.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dos/filesystem.h"
#include "testsupport/fake_filesystem.h"
#include "testsupport/temp_drive.h"

namespace corvelan {
namespace {

using testsupport::FaultyFileSystem;
using testsupport::Fault;
using testsupport::TempDrive;

constexpr FailurePlace kPlace{0x1C2D, 0x0144};
constexpr std::string_view kPrompt = "\r\nHit any key to return to system";

std::string report(std::string_view text) {
  return "\r\n" + std::string(text) + " in module CORVELAN at address 1C2D:0144\r\n";
}

// Keeps what is written, and marks where the closing pause waited for a key.
class RecordingConsole : public Console {
 public:
  explicit RecordingConsole(bool interactive) : interactive_(interactive) {}
  void write(std::string_view bytes) override { output.append(bytes); }
  bool interactive() override { return interactive_; }
  void waitForKey() override { output += "<key>"; }
  std::string output;

 private:
  bool interactive_;
};

TEST(FailureReport, Bytes) {
  struct Case {
    RunFailure failure;
    FailurePlace place;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {{FailureKind::numbered, failure::fileNotFound}, kPlace, report("File not found")},
      {{FailureKind::numbered, 200}, {0, 0xABCD}, "\r\nUnprintable error in module CORVELAN at address 0000:ABCD\r\n"},
      {{FailureKind::numbered, failure::diskFull}, {0xFFFF, 0x000A}, "\r\nDisk full in module CORVELAN at address FFFF:000A\r\n"},
      {{FailureKind::storage, storageFailure::stringSpaceCorrupt}, kPlace, report("String space corrupt")},
      {{FailureKind::memoryChain, memoryChainFailure::farHeapCorrupt}, kPlace, "\r\nFar heap corrupt\r\n"},
      {{FailureKind::startup, startupFailure::dosVersionTooOld}, kPlace,
       "\r\nrun-time error R6004\r\n- DOS 2.10 or later required"},
      {{FailureKind::startup, startupFailure::floatingPointNotLoaded}, kPlace,
       "\r\nrun-time error R6002\r\n- floating point not loaded\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(failureReport(c.failure, c.place), c.bytes);
}

class Ending : public ::testing::Test {
 protected:
  TempDrive drive;
  FaultyFileSystem fs;
  ChannelTable table{fs, drive.drives()};

  // Channels 1 to 3 on A.TXT, B.TXT and C.TXT, each holding "data" in its buffer.
  void openThreeWriters() {
    for (int ch : {1, 2, 3}) {
      table.openForWriting(ch, std::string(1, static_cast<char>('A' + ch - 1)) + ".TXT");
      table.writeBytes(ch, "data");
    }
  }
};

TEST_F(Ending, FailedRunReportsThenWritesOutTheBuffers) {
  drive.write("in.txt", "x");
  table.openForReading(1, "IN.TXT");
  table.openForWriting(2, "OUT.TXT");
  table.writeBytes(2, "waiting\r\n");
  RecordingConsole console(false);
  EXPECT_EQ(failRun({FailureKind::numbered, failure::fileNotFound}, kPlace, table, console), 255);
  EXPECT_EQ(console.output, report("File not found"));
  EXPECT_EQ(drive.read("out.txt"), "waiting\r\n");
  EXPECT_FALSE(table.isOpen(1));
  EXPECT_FALSE(table.isOpen(2));
  EXPECT_EQ(fs.openHandles(), 0);
}

TEST_F(Ending, ClosingPauseOnlyInAnInteractiveRunAndNotForMemoryChainFailures) {
  struct Case {
    RunFailure failure;
    bool interactive;
    std::string output;
  };
  const RunFailure overflow{FailureKind::numbered, failure::overflow};
  const RunFailure arena{FailureKind::memoryChain, memoryChainFailure::dosMemoryArenaError};
  const std::vector<Case> cases = {
      {overflow, false, report("Overflow")},
      {overflow, true, report("Overflow") + std::string(kPrompt) + "<key>\r\n"},
      {arena, true, "\r\nDOS memory-arena error\r\n"},
  };
  for (const Case& c : cases) {
    RecordingConsole console(c.interactive);
    EXPECT_EQ(failRun(c.failure, kPlace, table, console), 255);
    EXPECT_EQ(console.output, c.output);
  }
}

TEST_F(Ending, FailureWhileClosingIsReportedInTurnAndTheOthersStillClose) {
  fs.inject(Fault::shortWrite(1).on("b.txt"));
  openThreeWriters();
  RecordingConsole console(true);
  EXPECT_EQ(failRun({FailureKind::numbered, failure::overflow}, kPlace, table, console), 255);
  EXPECT_EQ(console.output, report("Overflow") + report("Disk full") + std::string(kPrompt) + "<key>\r\n");
  EXPECT_EQ(drive.read("a.txt"), "data");
  EXPECT_EQ(drive.read("b.txt"), "d");
  EXPECT_EQ(drive.read("c.txt"), "data");
  EXPECT_EQ(fs.openHandles(), 0);
}

TEST_F(Ending, NormalEndWritesNothing) {
  openThreeWriters();
  RecordingConsole console(true);
  EXPECT_EQ(endRun(kPlace, table, console), 0);
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(drive.read("c.txt"), "data");
}

TEST_F(Ending, NormalEndThatFailsToCloseIsAFailedRun) {
  fs.inject(Fault::refusing(testsupport::FsCall::write, ENOSPC).on("a.txt"));
  fs.inject(Fault::refusing(testsupport::FsCall::close, EIO).on("c.txt"));
  openThreeWriters();
  RecordingConsole console(false);
  EXPECT_EQ(endRun(kPlace, table, console), 255);
  EXPECT_EQ(console.output, report("Disk full") + report("Device I/O error"));
  EXPECT_EQ(drive.read("a.txt"), "");
  EXPECT_EQ(drive.read("b.txt"), "data");
  EXPECT_EQ(drive.read("c.txt"), "data");
  EXPECT_EQ(fs.openHandles(), 0);
}

// Reads from `fd` until `wanted` has arrived or the time is up.
std::string readUntil(int fd, std::string_view wanted, std::chrono::milliseconds limit) {
  std::string got;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (got.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;  // the child has gone
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// The system call the process is blocked in, as the host shows it: its
// number, kRunning while it runs, kUnknown where the host does not show it.
constexpr long kRunning = -1;
constexpr long kUnknown = -2;
long systemCallOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  if (!in) return kUnknown;
  long number = kRunning;
  return in >> number ? number : kRunning;
}

bool sleepingIn(long call) { return call == SYS_nanosleep || call == SYS_clock_nanosleep; }

// Waits (at most 20 s) until `ready` holds.
bool waitUntil(const std::function<bool()>& ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST_F(Ending, ClosingPauseOnATerminal) {
  // A key typed during the brief wait before the pause reads its key must
  // be typed while the run is still waiting: on a busy machine this test
  // may come too late, and then tries again with a new run.
  for (int attempt = 1;; ++attempt) {
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Line ends as written; echo and line editing as a terminal starts.
      termios t{};
      tcgetattr(STDIN_FILENO, &t);
      t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      tcsetattr(STDIN_FILENO, TCSANOW, &t);
      ChannelTable channels(dos::hostFileSystem(), drive.drives());
      channels.openForWriting(1, "OUT.TXT");
      channels.writeBytes(1, "buffered");
      const int status = failRun({FailureKind::numbered, failure::fileNotFound}, kPlace, channels, standardConsole());
      termios after{};
      tcgetattr(STDIN_FILENO, &after);
      _exit(after.c_lflag == t.c_lflag && after.c_iflag == t.c_iflag ? status : 1);
    }
    const auto stop = [&] {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      close(master);
    };

    const std::string before = readUntil(master, kPrompt, std::chrono::seconds(20));
    EXPECT_EQ(before, report("File not found") + std::string(kPrompt));
    // Typed once the terminal no longer echoes, during the brief wait:
    // discarded, not echoed.
    termios mode{};
    ASSERT_TRUE(waitUntil([&] { return tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO) == 0; }));
    ASSERT_EQ(write(master, "x", 1), 1);
    const long call = systemCallOf(child);
    if (call != kUnknown && !sleepingIn(call) && attempt < 10) {
      stop();  // the wait was over before the key came
      continue;
    }
    std::string after;
    if (call == kUnknown) {
      after = readUntil(master, "\n", std::chrono::milliseconds(1200));
    } else {
      // Once the pause reads its key, the key typed before is gone.
      EXPECT_TRUE(waitUntil([&] { return systemCallOf(child) == SYS_read; }));
      pollfd p{master, POLLIN, 0};
      char shown[256];
      const ssize_t n = poll(&p, 1, 0) == 1 ? read(master, shown, sizeof shown) : 0;
      if (n > 0) after.assign(shown, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(after, "") << "a key typed during the wait was echoed or ended the pause";
    ASSERT_EQ(write(master, "y", 1), 1);
    after += readUntil(master, "\n", std::chrono::seconds(20));
    EXPECT_EQ(after, "\r\n");

    int status = 0;
    if (after.find('\n') == std::string::npos) kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(drive.read("out.txt"), "buffered");
    return;
  }
}

TEST_F(Ending, NoPauseWhenStandardOutputIsAFile) {
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int file = open(drive.path("report.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, STDOUT_FILENO);
    ChannelTable channels(dos::hostFileSystem(), drive.drives());
    _exit(failRun({FailureKind::numbered, failure::fileNotFound}, kPlace, channels, standardConsole()));
  }
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the run waited for a key";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(drive.read("report.txt"), report("File not found"));
}

}  // namespace
}  // namespace corvelan
