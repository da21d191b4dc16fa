// Crash tests in one process: whole runs on files in memory behind the
// fault-injecting file system, the interpreter's command lines (the
// hand-off's COPY among them) run in-process on the same files. A run is
// stopped right after each of its file-system calls and each of its
// interpreter's: from then on nothing it does changes a file any more, as
// with a process that is gone (or, for the interpreter alone, its line
// ends as killed and the run goes on). Then a stand-in for the BBS looks,
// the run is started again within the hour, the stand-in looks, an hour
// passes, the run is started once more and the stand-in looks; then the
// next month's run, and the stand-in looks a last time: each partner must
// have got each report exactly once.
#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "safeguards/clock.h"
#include "safeguards/safeguards.h"
#include "sequence/sequence.h"
#include "shell/console.h"
#include "shell/interpreter.h"
#include "testsupport/bbs_standin.h"
#include "testsupport/fake_filesystem.h"
#include "testsupport/forwarding_filesystem.h"
#include "testsupport/memory_filesystem.h"
#include "textio/channels.h"
#include "textio/ending.h"

namespace corvelan {
namespace {

const std::vector<std::string> kPartners = {"EB0001", "EB0002"};
const std::string kBbs = "/c/FBB";
constexpr std::int64_t kWall = 1798000000;  // late December 2026

// The calls that change a file are refused, and change nothing, from the
// moment the stop has come: once `calls` calls were made (counted by the
// fault-injecting file system below), by anyone or by the interpreter.
class StoppingFileSystem : public testsupport::ForwardingFileSystem {
 public:
  // (As a dos::FileSystem: a ForwardingFileSystem would be copied, and its
  // calls would pass the counting file system by.)
  explicit StoppingFileSystem(testsupport::FaultyFileSystem& counted)
      : ForwardingFileSystem(static_cast<dos::FileSystem&>(counted)), counted_(counted) {}

  void stopAfter(std::size_t calls, bool interpreterOnly) {
    stopAt_ = calls;
    interpreterOnly_ = interpreterOnly;
  }
  std::size_t calls() const { return counted_.trail().size(); }
  // A killed interpreter ends its own line only: the next line's has not
  // been stopped.
  void lineEnded() {
    if (interpreterOnly_ && refusedOne) stopAt_ = static_cast<std::size_t>(-1);
  }
  bool interpreterAtWork = false;
  bool refusedOne = false;  // a change was refused: the stop has come

  int createFile(const std::string& p) override { return gone() ? -EIO : ForwardingFileSystem::createFile(p); }
  int openForOutput(const std::string& p, bool append) override {
    return gone() ? -EIO : ForwardingFileSystem::openForOutput(p, append);
  }
  int openForWriting(const std::string& p) override { return gone() ? -EIO : ForwardingFileSystem::openForWriting(p); }
  int createTemporary(std::string& p, std::uint32_t mode) override {
    return gone() ? -EIO : ForwardingFileSystem::createTemporary(p, mode);
  }
  int createNew(const std::string& p) override { return gone() ? -EIO : ForwardingFileSystem::createNew(p); }
  long copyBytes(int from, int to, std::size_t n) override {
    return gone() ? -EIO : ForwardingFileSystem::copyBytes(from, to, n);
  }
  long writeBytes(int h, const char* b, std::size_t n) override {
    return gone() ? -EIO : ForwardingFileSystem::writeBytes(h, b, n);
  }
  int cutToZero(int h) override { return gone() ? -EIO : ForwardingFileSystem::cutToZero(h); }
  int removeFile(const std::string& p) override { return gone() ? -EIO : ForwardingFileSystem::removeFile(p); }
  int createDirectory(const std::string& p) override {
    return gone() ? -EIO : ForwardingFileSystem::createDirectory(p);
  }
  int createPrivateDirectory(const std::string& p) override {
    return gone() ? -EIO : ForwardingFileSystem::createPrivateDirectory(p);
  }
  int removeDirectory(const std::string& p) override {
    return gone() ? -EIO : ForwardingFileSystem::removeDirectory(p);
  }
  int renameFile(const std::string& f, const std::string& t) override {
    return gone() ? -EIO : ForwardingFileSystem::renameFile(f, t);
  }
  int replaceFile(const std::string& f, const std::string& t) override {
    return gone() ? -EIO : ForwardingFileSystem::replaceFile(f, t);
  }
  int renameNoReplace(const std::string& f, const std::string& t) override {
    return gone() ? -EIO : ForwardingFileSystem::renameNoReplace(f, t);
  }
  int touchFile(const std::string& p) override { return gone() ? -EIO : ForwardingFileSystem::touchFile(p); }
  int setGroupAndMode(const std::string& p, std::int64_t g, std::uint32_t m) override {
    return gone() ? -EIO : ForwardingFileSystem::setGroupAndMode(p, g, m);
  }
  int createSymbolicLink(const std::string& t, const std::string& p) override {
    return gone() ? -EIO : ForwardingFileSystem::createSymbolicLink(t, p);
  }
  int setPermissions(const std::string& p, std::uint32_t m) override {
    return gone() ? -EIO : ForwardingFileSystem::setPermissions(p, m);
  }

 private:
  bool gone() {
    const bool stopped = calls() >= stopAt_ && (!interpreterOnly_ || interpreterAtWork);
    refusedOne = refusedOne || stopped;
    return stopped;
  }

  testsupport::FaultyFileSystem& counted_;
  std::size_t stopAt_ = static_cast<std::size_t>(-1);
  bool interpreterOnly_ = false;
};

// Each command line run by the interpreter in this process, on the run's
// drives. A line during which the stop came ends as an interpreter killed
// does. `interpreterCalls` gets the calls each line made, as (first, end).
class InProcessInterpreter : public CommandRunner {
 public:
  InProcessInterpreter(StoppingFileSystem& fs, dos::Drives& drives) : fs_(fs), drives_(drives) {}

  dos::CommandOutcome runCommand(std::string_view line) override { return runCommandWith(line, {}); }
  dos::CommandOutcome runCommandWith(std::string_view line, const std::vector<std::string>& environment) override {
    const std::size_t first = fs_.calls();
    fs_.interpreterAtWork = true;
    fs_.refusedOne = false;
    std::vector<std::string> env = {"COMSPEC=C:\\COMMAND.COM"};
    env.insert(env.end(), environment.begin(), environment.end());
    {
      shell::Interpreter interpreter(fs_, drives_, env);
      interpreter.runLine(line);
    }
    dos::CommandOutcome outcome = shell::takeOutcome();
    fs_.interpreterAtWork = false;
    fs_.lineEnded();
    interpreterCalls.emplace_back(first, fs_.calls());
    if (fs_.refusedOne) {
      return dos::CommandOutcome::failedWith(failure::pathFileAccessError,
                                             "the command interpreter was ended by signal 9 (SIGKILL)");
    }
    return outcome;
  }

  std::vector<std::pair<std::size_t, std::size_t>> interpreterCalls;

 private:
  StoppingFileSystem& fs_;
  dos::Drives& drives_;
};

// The test's time: waits pass at once, and an hour passes when told.
class TestClock : public Clock {
 public:
  explicit TestClock(testsupport::MemoryFileSystem& fs) : fs_(fs) { fs_.setTime(wall_); }
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::time_point{} + elapsed_; }
  std::int64_t wallSeconds() override { return wall_; }
  void sleepFor(std::chrono::steady_clock::duration d) override {
    elapsed_ += d;
    pass(std::chrono::duration_cast<std::chrono::seconds>(d).count());
  }
  void pass(std::int64_t seconds) {
    wall_ += seconds;
    fs_.setTime(wall_);
  }

 private:
  testsupport::MemoryFileSystem& fs_;
  std::int64_t wall_ = kWall;
  std::chrono::steady_clock::duration elapsed_{};
};

struct QuietConsole : Console {
  void write(std::string_view) override {}
  bool interactive() override { return false; }
  void waitForKey() override {}
};

// The station in memory, and the runs on it.
class MemoryStation {
 public:
  MemoryStation() {
    monthIs(3);
    memory.write("/c/COMMAND.COM", "", true);
  }
  void monthIs(int month) {
    for (const auto& [path, bytes] : testsupport::crashStationFiles(kPartners, month)) memory.write("/c/" + path, bytes);
  }

  // One whole run from C:\; `stop` as StoppingFileSystem::stopAfter.
  // Returns the calls of its interpreter, as (first, end).
  std::vector<std::pair<std::size_t, std::size_t>> run(std::size_t stopAt = static_cast<std::size_t>(-1),
                                                        bool interpreterOnly = false) {
    testsupport::FaultyFileSystem counted(memory);
    StoppingFileSystem fs(counted);
    fs.stopAfter(stopAt, interpreterOnly);
    dos::Drives drives = dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, "/c", memory);
    ChannelTable channels(fs, drives);
    InProcessInterpreter commands(fs, drives);
    corvelan::Run run{channels, commands};
    Safeguards safeguards(fs, drives, 0, clock);
    safeguards.handOverOnce();  // the station's timer starts corvelan --once
    QuietConsole console;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    runToEnd(run, console, nullptr, {}, &safeguards);
    told = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    calls.clear();
    for (const testsupport::FaultyFileSystem::Call& c : counted.trail()) calls.push_back(c.path);
    return commands.interpreterCalls;
  }

  // The BBS looks at C:\FBB (testsupport/bbs_standin.h).
  void bbsLooks() {
    if (!memory.exists(kBbs + "/mail.in")) return;
    dos::EntryStatus lock;
    const bool locked = memory.entryStatus(kBbs + "/mail.lck", lock) == 0;
    if (!testsupport::bbsTakesMailIn(locked ? std::optional<std::int64_t>(lock.modified) : std::nullopt,
                                     clock.wallSeconds())) {
      return;
    }
    if (locked) memory.removeFile(kBbs + "/mail.lck");
    tally.take(memory.read(kBbs + "/mail.in"));
    memory.removeFile(kBbs + "/mail.in");
  }

  testsupport::MemoryFileSystem memory;
  TestClock clock{memory};
  testsupport::ImportTally tally;
  std::string told;
  std::vector<std::string> calls;  // the path of each call of the last run
};

class InProcessStops : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
  }
};

TEST_F(InProcessStops, AWholeRunHandsOverOnce) {
  MemoryStation s;
  const auto interpreter = s.run();
  ASSERT_EQ(s.memory.read("/c/FBB/STATS/STATUS.2SA").empty(), false);
  EXPECT_NE(s.memory.read(kBbs + "/mail.in"), "<missing>") << s.told;
  EXPECT_FALSE(interpreter.empty());
  const std::string title = testsupport::firstTitle(s.memory.read(kBbs + "/mail.in"));
  s.bbsLooks();
  EXPECT_EQ(s.tally.differenceFromOnce(kPartners, {title}), "");
}

// The stops after every call of the run and its interpreter (false), or
// after every call of the interpreter, which alone stops (true).
class EveryCall : public InProcessStops, public ::testing::WithParamInterface<bool> {};

TEST_P(EveryCall, EachPartnerGetsEachReportOnce) {
  const bool interpreterOnly = GetParam();
  MemoryStation reference;
  const auto interpreter = reference.run();
  std::vector<std::string> titles = {testsupport::firstTitle(reference.memory.read(kBbs + "/mail.in"))};
  ASSERT_FALSE(titles[0].empty()) << reference.told;
  const std::size_t total = reference.calls.size();
  {
    MemoryStation april;
    april.monthIs(4);
    april.run();
    titles.push_back(testsupport::firstTitle(april.memory.read(kBbs + "/mail.in")));
  }
  const auto byInterpreter = [&](std::size_t call) {
    for (const auto& [first, end] : interpreter) {
      if (call > first && call <= end) return true;
    }
    return false;
  };
  {
    int stops = 0;
    std::vector<std::string> wrong;
    for (std::size_t at = 1; at <= total; ++at) {
      if (interpreterOnly && !byInterpreter(at)) continue;
      ++stops;
      MemoryStation s;
      s.run(at, interpreterOnly);
      s.bbsLooks();
      s.run();  // started again within the hour
      s.bbsLooks();
      s.clock.pass(3601);
      s.bbsLooks();
      s.run();  // and once more an hour later
      s.bbsLooks();
      s.monthIs(4);
      s.run();  // the next month's run
      s.bbsLooks();
      std::string difference = s.tally.differenceFromOnce(kPartners, titles);
      // And nothing of the hand-off is left in C:\FBB.
      std::vector<dos::HostEntry> entries;
      EXPECT_EQ(s.memory.listDirectory(kBbs, entries), 0);
      for (const dos::HostEntry& e : entries) {
        if (e.name != "STATS" && e.name != "SYSTEM") difference += (difference.empty() ? "" : "; ") + e.name + " left";
      }
      if (!difference.empty()) {
        wrong.push_back("after call " + std::to_string(at) + " (" + reference.calls[at - 1] + "): " + difference);
      }
    }
    std::string list;
    for (const std::string& w : wrong) list += "\n  " + w;
    std::printf("%s: %zu of %d stops end with a partner getting a report twice or never%s\n",
                interpreterOnly ? "the interpreter alone stops" : "the run and its interpreter stop", wrong.size(),
                stops, list.c_str());
    EXPECT_TRUE(wrong.empty()) << list;
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, EveryCall, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "InterpreterAlone" : "RunAndInterpreter");
});

}  // namespace
}  // namespace corvelan
