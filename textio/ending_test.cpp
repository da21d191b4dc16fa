#include "textio/ending.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/stop.h"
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

// What the run shows on a terminal (a pty in packet mode): the bytes it
// writes, and each time it discards the keys typed (a flush of the
// terminal's input).
class TerminalSide {
 public:
  explicit TerminalSide(int master) : master_(master) {}

  // Reads until `done` holds (at most 20 s); false when the time ran out or
  // the run went away first.
  bool readUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return done();  // the run has gone
      if (buffer[0] == TIOCPKT_DATA) {
        shown.append(buffer + 1, static_cast<std::size_t>(n - 1));
      } else if (buffer[0] & TIOCPKT_FLUSHREAD) {
        ++keysDiscarded;
      }
    }
    return true;
  }

  std::string shown;
  int keysDiscarded = 0;

 private:
  int master_;
};

TEST_F(Ending, ClosingPauseOnATerminal) {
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
    // The brief wait lasts until a key has been typed during it.
    const auto console = standardConsoleWaiting([] {
      pollfd key{STDIN_FILENO, POLLIN, 0};
      while (poll(&key, 1, -1) < 0 && errno == EINTR) {
      }
    });
    const int status = failRun({FailureKind::numbered, failure::fileNotFound}, kPlace, channels, *console);
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    _exit(after.c_lflag == t.c_lflag && after.c_iflag == t.c_iflag ? status : 1);
  }
  // The run is ended if the test stops before it does.
  struct Reaped {
    pid_t pid;
    ~Reaped() {
      if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } running{child};
  int on = 1;
  EXPECT_EQ(ioctl(master, TIOCPKT, &on), 0);
  TerminalSide terminal(master);

  EXPECT_TRUE(terminal.readUntil([&] { return terminal.shown.find(kPrompt) != std::string::npos; }));
  EXPECT_EQ(terminal.shown, report("File not found") + std::string(kPrompt));
  terminal.shown.clear();
  // Typed once the terminal no longer echoes, during the brief wait:
  // discarded, not echoed.
  termios mode{};
  ASSERT_TRUE(terminal.readUntil([&] { return tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO) == 0; }));
  ASSERT_EQ(write(master, "x", 1), 1);
  EXPECT_TRUE(terminal.readUntil([&] { return terminal.keysDiscarded > 0; }));
  EXPECT_EQ(terminal.shown, "") << "a key typed during the wait was echoed";
  // Typed once the keys before are gone, it ends the pause, and what came
  // with it is discarded too. Had the key typed during the wait ended the
  // pause, that second discard would have been the first.
  ASSERT_EQ(write(master, "y", 1), 1);
  const bool ended = terminal.readUntil([&] { return terminal.shown.find('\n') != std::string::npos; });
  EXPECT_EQ(terminal.shown, "\r\n");
  EXPECT_EQ(terminal.keysDiscarded, 2) << "a key typed during the wait ended the pause";

  int status = 0;
  if (!ended) kill(child, SIGKILL);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  running.pid = 0;
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(drive.read("out.txt"), "buffered");
}

// Waits for the child to end, at most 20 s; false (the child killed) when
// it did not.
bool endsWithin20s(pid_t child, int& status) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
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
  if (!endsWithin20s(child, status)) FAIL() << "the run waited for a key";
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(drive.read("report.txt"), report("File not found"));
}

TEST_F(Ending, AStopEndsTheClosingPause) {
  // SIGTERM while the pause waits for its key: it waits no more.
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    catchStopSignals();
    ChannelTable channels(dos::hostFileSystem(), drive.drives());
    _exit(failRun({FailureKind::numbered, failure::fileNotFound}, kPlace, channels, standardConsole()));
  }
  int on = 1;
  ASSERT_EQ(ioctl(master, TIOCPKT, &on), 0);
  TerminalSide terminal(master);
  ASSERT_TRUE(terminal.readUntil([&] { return terminal.keysDiscarded > 0; }));  // the wait for the key began
  ASSERT_EQ(kill(child, SIGTERM), 0);
  int status = 0;
  if (!endsWithin20s(child, status)) FAIL() << "the pause went on waiting for a key";
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
}

}  // namespace
}  // namespace corvelan
