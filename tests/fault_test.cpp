// Fault tests: build/corvelan run as a child on throwaway stations while
// the disk fills up, files cannot be opened, the inputs are hostile or a
// break arrives. A failing run reports its failure and ends with status
// 255, the bytes that had reached a channel's buffer are in its file, and
// nothing changes outside the stats directory and C:\FBB.
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/limited_run.h"
#include "testsupport/logt.h"
#include "tests/station.h"

namespace corvelan {
namespace {

using testsupport::Limits;
using testsupport::LimitedResult;
using testsupport::LogPartner;
using testsupport::Station;

using testsupport::kSanitized;

// tests/valgrind.sh runs the program under valgrind and says so; its memory
// and time are then valgrind's.
bool underValgrind() { return std::getenv("CORVELAN_VALGRIND") != nullptr; }

// The big inputs are smaller where every step of the program is many times
// slower; what they show (bounded memory, no hang) is the same.
long long scaled(long long full) { return kSanitized || underValgrind() ? full / 32 : full; }

// The memory AddressSanitizer keeps back from freed blocks grows with the
// allocations made; the big runs keep it small so that their peak shows.
std::vector<std::string> boundedQuarantine() {
  if (!kSanitized) return {};
  return {"ASAN_OPTIONS=quarantine_size_mb=4"};
}

Limits largestFile(long long bytes) {
  Limits limits;
  limits.largestFile = bytes;
  return limits;
}

const std::string kQuietBatch = "@ECHO OFF\r\nREM 07\r\n";

std::string partnerName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "EB%04d", i);
  return name;
}

LogPartner partner(const std::string& name) { return {name, "7", "3000", "5", "456", "789"}; }

std::vector<LogPartner> partners(int count) {
  std::vector<LogPartner> out;
  for (int i = 1; i <= count; ++i) out.push_back(partner(partnerName(i)));
  return out;
}

std::string logOf(const std::vector<LogPartner>& found, const std::string& after = "") {
  return testsupport::logReport("EA4BBS", "01/03", "31/03", found) + after;
}

std::string listOf(int count, const std::string& last = "#") {
  std::string list;
  for (int i = 1; i <= count; ++i) list += partnerName(i) + "\r\n";
  return list + last + "\r\n";
}

std::string failureLine(const std::string& text, const std::string& place) {
  return "\r\n" + text + " in module CORVELAN at address " + place + "\r\n";
}

// The failure reports in what the run wrote (the interpreter's messages
// before them left out).
std::string reportsIn(const std::string& output) {
  const std::size_t first = output.find(" in module CORVELAN at address ");
  if (first == std::string::npos) return std::string();
  const std::size_t start = output.rfind("\r\n", first);
  return output.substr(start == std::string::npos ? 0 : start);
}

// The messages of a MAIL.IN, each from its "SP " line.
std::vector<std::string> messagesOf(const std::string& mail) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < mail.size();) {
    std::size_t next = mail.find("/EX\r\nSP ", at);
    next = next == std::string::npos ? mail.size() : next + 5;
    out.push_back(mail.substr(at, next - at));
    at = next;
  }
  return out;
}

// A throwaway station, the program run on it as a child, and the checks
// every fault test makes.
class FaultStation {
 public:
  // A station whose STATUS.BAT writes nothing: LOG.T is in place, so the
  // program is the only one writing files.
  void quietStation(const std::string& list, const std::string& log) {
    station.write("FBB/STATS/STATUS.BAT", kQuietBatch);
    station.write("FBB/STATS/STATUS.2SA", list);
    station.write("FBB/STATS/LOG.T", log);
    station.write("FBB/SYSTEM/LOG/FBBLOG.001", "a log the run copies and never changes\r\n");
    station.write("FBB/SYSTEM/FBB.CFG", "a file next to the logs\r\n");
    station.write("KEEP.TXT", "a file at the root of C:\r\n");
    keepOutside();
  }

  // Takes what is outside the stats directory and C:\FBB as it is now.
  void keepOutside() { before = outsideFiles(); }

  LimitedResult run(const Limits& limits = {}, const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = {"CORVELAN_DRIVE_C=" + station.root(),
                                    "PATH=" + std::filesystem::absolute(testsupport::buildDirectory()).string() +
                                        ":/usr/local/bin:/usr/bin:/bin"};
    env.insert(env.end(), extra.begin(), extra.end());
    const std::string program = std::filesystem::absolute(testsupport::buildDirectory() + "/corvelan").string();
    LimitedResult r = testsupport::runLimited({program}, env, station.root(), limits);
    EXPECT_FALSE(r.hung) << "killed after " << r.seconds << " s";
    return r;
  }

  // The run without root's power over file modes, with the directory
  // `relative` (below C:) given `mode` for its length, 0755 afterwards.
  LimitedResult runWithDirectoryMode(const std::string& relative, mode_t mode) const {
    chmod(station.path(relative).c_str(), mode);
    Limits limits;
    limits.capabilitiesDropped = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    LimitedResult r = run(limits);
    chmod(station.path(relative).c_str(), 0755);
    return r;
  }

  std::string stats(const std::string& name) const { return station.readDos("FBB/STATS", name); }
  std::size_t messagesInMail() const { return messagesOf(station.readDos("FBB", "MAIL.IN")).size(); }

  void expectNothingChangedOutside(const std::string& alsoAllowed = "") const {
    std::map<std::string, std::string> now = outsideFiles();
    if (!alsoAllowed.empty()) std::erase_if(now, [&](const auto& e) { return e.first.rfind(alsoAllowed, 0) == 0; });
    EXPECT_EQ(now, before);
  }

  void expectFailure(const LimitedResult& r, const std::string& text, const std::string& place) const {
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(reportsIn(r.output), failureLine(text, place)) << r.output;
  }

  void expectCompleted(const LimitedResult& r) const {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(reportsIn(r.output), "") << r.output;
  }

  // A run on a big input completes, in its memory bounds, handing over
  // that many messages; its time and peak memory are shown. The bound is
  // on what the run takes above the program's own start (its peak with
  // --version), which a sanitizer build or a larger program raises alike.
  void expectBigRunCompleted(const std::string& what, std::size_t messages) const {
    Limits limits;
    limits.seconds = 600;  // a hang only: on a busy machine with two cores the gigabyte takes over a minute
    const LimitedResult r = run(limits, boundedQuarantine());
    expectCompleted(r);
    EXPECT_EQ(messagesInMail(), messages);
    const long start = startPeakKilobytes();
    if (!underValgrind()) {
      EXPECT_LT(r.peakKilobytes - start, 40 * 1024);
    }
    std::printf("%s: %.1f s, peak %ld kB (%ld kB at the program's start)\n", what.c_str(), r.seconds, r.peakKilobytes,
                start);
    expectNothingChangedOutside();
  }

  Station station;

 private:
  long startPeakKilobytes() const {
    const std::string program = std::filesystem::absolute(testsupport::buildDirectory() + "/corvelan").string();
    return testsupport::runLimited({program, "--version"}, boundedQuarantine(), station.root(), {}).peakKilobytes;
  }

  // Every regular file below C: but those in the stats directory and in
  // C:\FBB itself, with its contents (links not followed).
  std::map<std::string, std::string> outsideFiles() const {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    const fs::path stats = station.path("FBB/STATS");
    const fs::path fbb = station.path("FBB");
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(station.root(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->path() == stats) it.disable_recursion_pending();
      if (it->is_symlink(ec) || !it->is_regular_file(ec) || it->path().parent_path() == fbb) continue;
      files[fs::relative(it->path(), station.root()).string()] = testsupport::readFile(it->path().string());
    }
    return files;
  }

  std::map<std::string, std::string> before;
};

// What a run of the same inputs writes when nothing goes wrong: STATUS.SYS
// (left by a run that stops when MSG.TXT cannot be created), MSG.TXT and
// the message files (from the MAIL.IN of a whole run).
struct CompleteFiles {
  std::string statusSys;
  std::string msgTxt;
  std::vector<std::string> messages;
};

CompleteFiles completeFilesOf(const std::string& list, const std::string& log) {
  CompleteFiles complete;
  {
    FaultStation reference;
    reference.quietStation(list, log);
    reference.station.makeDirectory("FBB/STATS/MSG.TXT");
    reference.run();
    complete.statusSys = reference.stats("STATUS.SYS");
  }
  FaultStation reference;
  reference.quietStation(list, log);
  EXPECT_EQ(reference.run().status, 0);
  complete.messages = messagesOf(reference.station.readDos("FBB", "MAIL.IN"));
  const std::string& first = complete.messages.at(0);
  complete.msgTxt = first.substr(first.find("\r\n", first.find("\r\n") + 2) + 2);
  return complete;
}

class DiskFull : public ::testing::Test {
 protected:
  // A quiet station of that many partners, and the files of a whole run.
  void stationOf(int count) {
    const std::string list = listOf(count);
    const std::string log = logOf(partners(count));
    complete = completeFilesOf(list, log);
    s.quietStation(list, log);
  }

  CompleteFiles complete;
  FaultStation s;
};

// The largest file size is set just above what the files written before
// the one meant need; SIGXFSZ does not kill the program, the write that
// goes past the limit falls short, and that is "Disk full". The full
// channel's unwritten bytes are lost; what the file system took is there.
TEST_F(DiskFull, WhileWritingThePartnerRecords) {
  stationOf(40);
  // The second write-out of STATUS.SYS goes past the limit.
  const long long limit = 1000;
  ASSERT_GT(complete.statusSys.size(), 2 * 512u);

  const LimitedResult r = s.run(largestFile(limit));
  s.expectFailure(r, "Disk full", "0003:0007");
  EXPECT_EQ(s.stats("STATUS.SYS"), complete.statusSys.substr(0, limit));
  EXPECT_EQ(s.stats("MSG.TXT"), "<missing>");
  s.expectNothingChangedOutside();
}

TEST_F(DiskFull, WhileWritingTheReportText) {
  stationOf(40);
  // STATUS.SYS fits; the fourth write-out of MSG.TXT, while a table row is
  // written, goes past the limit.
  const long long limit = 2000;
  ASSERT_LT(complete.statusSys.size(), static_cast<std::size_t>(limit));
  ASSERT_GT(complete.msgTxt.size(), 4 * 512u);

  const LimitedResult r = s.run(largestFile(limit));
  s.expectFailure(r, "Disk full", "0004:0016");
  EXPECT_EQ(s.stats("MSG.TXT"), complete.msgTxt.substr(0, limit));
  EXPECT_EQ(s.stats("STATUS.SYS"), complete.statusSys);
  s.expectNothingChangedOutside();
}

TEST_F(DiskFull, WhileWritingAMessageFile) {
  stationOf(2);
  // MSG.TXT fits; the first message file does not. Its last bytes go out
  // when its channel is closed for the second message.
  const std::string& message = complete.messages.at(0);
  const long long limit = static_cast<long long>(complete.msgTxt.size()) + 10;
  ASSERT_LT(static_cast<std::size_t>(limit), message.size());
  ASSERT_GE(static_cast<std::size_t>(limit), message.size() / 512 * 512);

  const LimitedResult r = s.run(largestFile(limit));
  s.expectFailure(r, "Disk full", "0005:0003");
  EXPECT_EQ(s.stats("EB0001.PMI"), message.substr(0, limit));
  EXPECT_EQ(s.stats("EB0002.PMI"), "<missing>");
  EXPECT_EQ(s.stats("MSG.TXT"), complete.msgTxt);
  EXPECT_EQ(s.stats("STATUS.SYS"), complete.statusSys);
  EXPECT_EQ(s.station.find("FBB", "MAIL.IN"), "");
  s.expectNothingChangedOutside();
}

TEST(CannotOpen, DirectoryWhereAFileShouldBe) {
  struct Case {
    std::string directory;
    std::string place;
  };
  const Case cases[] = {
      {"FBB/STATS/status.sys", "0003:0002"},
      {"FBB/STATS/LOG.T", "0003:0004"},
      {"FBB/STATS/msg.txt", "0004:0002"},
      {"FBB/STATS/eb0002.pmi", "0005:0003"},
  };
  for (const Case& c : cases) {
    FaultStation s;
    s.quietStation(listOf(2), logOf(partners(2)));
    s.station.remove(c.directory);
    s.station.makeDirectory(c.directory);
    const LimitedResult r = s.run();
    s.expectFailure(r, "Path/File access error", c.place);
    EXPECT_TRUE(std::filesystem::is_directory(s.station.path(c.directory))) << c.directory;
    if (c.place == "0005:0003") {
      // The message written before stays, and so do both intermediate files.
      EXPECT_EQ(s.stats("EB0001.PMI").substr(0, 13), "SP EB0001  \r\n");
      EXPECT_EQ(s.stats("MSG.TXT").substr(s.stats("MSG.TXT").size() - 5), "/EX\r\n");
      EXPECT_EQ(s.stats("STATUS.SYS").size(), 2 * 49u);
    }
    s.expectNothingChangedOutside();
  }
}

// Sets or clears the immutable flag of a file; false when the file system
// or the process cannot.
bool setImmutable(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return done;
}

TEST(CannotOpen, ImmutableRecordFile) {
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  s.station.write("FBB/STATS/status.sys", "the records of the last run\r\n");
  const std::string path = s.station.path("FBB/STATS/status.sys");
  if (!setImmutable(path, true)) GTEST_SKIP() << "no immutable files here";
  const LimitedResult r = s.run();
  ASSERT_TRUE(setImmutable(path, false));
  s.expectFailure(r, "Path/File access error", "0003:0002");
  EXPECT_EQ(s.stats("STATUS.SYS"), "the records of the last run\r\n");
  s.expectNothingChangedOutside();
}

TEST(CannotOpen, ReadOnlyFileOrDirectory) {
  if (!testsupport::canDropCapabilities()) GTEST_SKIP() << "cannot take capabilities from the program";
  for (const bool readOnlyFile : {true, false}) {
    FaultStation s;
    s.quietStation(listOf(2), logOf(partners(2)));
    if (readOnlyFile) {
      s.station.write("FBB/STATS/status.sys", "old\r\n");
      chmod(s.station.path("FBB/STATS/status.sys").c_str(), 0444);
    } else {
      chmod(s.station.path("FBB/STATS").c_str(), 0555);  // no file can be made there
    }
    // Root writes read-only files: the program runs without that power.
    Limits limits;
    limits.capabilitiesDropped = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    const LimitedResult r = s.run(limits);
    chmod(s.station.path("FBB/STATS").c_str(), 0755);
    s.expectFailure(r, "Path/File access error", "0003:0002");
    EXPECT_EQ(s.stats("STATUS.SYS"), readOnlyFile ? "old\r\n" : "<missing>");
    s.expectNothingChangedOutside();
  }
}

TEST(CannotOpen, StatsDirectoryMissingOrGone) {
  struct Case {
    const char* what;
    std::string batch;        // empty: the directory is removed before the run
    const char* failure;
    const char* place;
    std::string movedTo;      // where the batch put the directory
  };
  const Case cases[] = {
      // "CD C:\FBB\STATS" fails inside the interpreter: the run stops before
      // anything is deleted in C:\FBB.
      {"missing", "", "Path not found", "0001:0012", ""},
      // A directory on the path of every name the run opens goes missing.
      {"gone during the batch", "@ECHO OFF\r\nmv ../STATS ../GONE\r\nREM 07\r\n", "Path not found", "0002:0001",
       "FBB/GONE/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultStation s;
    s.quietStation(listOf(2), logOf(partners(2)));
    if (c.batch.empty()) {
      s.station.remove("FBB/STATS");
    } else {
      s.station.write("FBB/STATS/STATUS.BAT", c.batch);
    }
    const LimitedResult r = s.run();
    s.expectFailure(r, c.failure, c.place);
    s.expectNothingChangedOutside(c.movedTo);
  }
}

const std::string kFirstMessageHead = "SP EB0001  \r\nReporte N\xA7 07/94 de CORVELAN\r\n\r\n";

TEST(HostileInput, BinaryJunkAroundThePartners) {
  std::mt19937 random(1994);
  const auto junk = [&](std::size_t n) {
    std::string bytes;
    while (bytes.size() < n) {
      const char b = static_cast<char>(random());
      if (b != '\x1A') bytes.push_back(b);
    }
    return bytes;
  };
  FaultStation s;
  s.quietStation(junk(3000) + "\r\n" + listOf(1, "94"),
                 junk(20000) + "\r\n" + testsupport::partnerLine(partner("EB0001")) + "\r\n" + junk(20000));
  const LimitedResult r = s.run();
  s.expectCompleted(r);
  const std::vector<std::string> messages = messagesOf(s.station.readDos("FBB", "MAIL.IN"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].substr(0, kFirstMessageHead.size()), kFirstMessageHead);
  EXPECT_NE(messages[0].find("* EB0001   :       12  :     3456  :   789     *\r\n"), std::string::npos);
  s.expectNothingChangedOutside();
}

TEST(HostileInput, EndOfDataMarkInTheMiddle) {
  // Partners after the 0x1A of either file are never seen.
  FaultStation s;
  s.quietStation("EB0001\r\nEB0002\r\n94\r\n\x1A" "EB0003\r\n#\r\n",
                 logOf({partner("EB0001"), partner("EB0003")},
                       "\x1A" + testsupport::partnerLine(partner("EB0002")) + "\r\n"));
  const LimitedResult r = s.run();
  s.expectCompleted(r);
  const std::vector<std::string> messages = messagesOf(s.station.readDos("FBB", "MAIL.IN"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].substr(0, kFirstMessageHead.size()), kFirstMessageHead);
  // The sysop is told of LOG.T's 0x1A once, with its line and the partner
  // it hides, not that EB0002 is missing from LOG.T.
  const std::string log = s.station.readDos("FBB/STATS", "LOG.WRI");
  const std::string line = std::to_string(std::count(log.begin(), log.begin() + log.find('\x1A'), '\r') + 1);
  const std::string told = "warning: LOG.T line " + line + " holds the byte 0x1A, where the run's reading of LOG.T ends";
  EXPECT_NE(r.errors.find(told), std::string::npos) << r.errors;
  EXPECT_EQ(r.errors.find(told), r.errors.rfind(told)) << r.errors;
  EXPECT_NE(r.errors.find("1 partner(s) found only after it get no message (\"EB0002\")"), std::string::npos)
      << r.errors;
  EXPECT_EQ(r.errors.find("\"EB0002\" is not in LOG.T"), std::string::npos) << r.errors;
  s.expectNothingChangedOutside();
}

TEST(HostileInput, LongLines) {
  struct Case {
    std::string what;
    std::string list;
    std::string log;
    std::string place;  // empty: the run completes
  };
  const std::string found = logOf(partners(1));
  const Case cases[] = {
      {"LOG.T line of 32766 bytes", listOf(1), found + std::string(32766, 'x') + "\r\n", ""},
      {"LOG.T line of 32767 bytes", listOf(1), found + std::string(32767, 'x') + "\r\n", "0003:0005"},
      {"STATUS.2SA line of 32766 bytes", listOf(1, std::string(32766, 'y')), found, ""},
      {"STATUS.2SA line of 32767 bytes", listOf(1, std::string(32767, 'y')), found, "0003:0003"},
  };
  for (const Case& c : cases) {
    FaultStation s;
    s.quietStation(c.list, c.log);
    const LimitedResult r = s.run();
    if (c.place.empty()) {
      s.expectCompleted(r);
      EXPECT_EQ(s.messagesInMail(), 1u) << c.what;
    } else {
      s.expectFailure(r, "Illegal function call", c.place);
      // The record of EB0001 was still in the channel's buffer.
      EXPECT_EQ(s.stats("STATUS.SYS").substr(0, 19), "EB0001         12  ") << c.what;
    }
    s.expectNothingChangedOutside();
  }
}

TEST(HostileInput, FiguresThatStopTheRun) {
  struct Case {
    std::string bytesSent;  // of both partners, columns 26-32
    std::string rate;       // of the second partner, columns 63-67
    std::string failure;
    std::string place;
  };
  const Case cases[] = {
      {"3000", "1E400", "Overflow", "0003:0006"},
      {"3000", "12.5%", "Type mismatch", "0003:0006"},
      // Byte counts of 1E308 are written and read back; their sum in the
      // totals line is too large.
      {"1E308", "789", "Overflow", "0004:0016"},
  };
  for (const Case& c : cases) {
    LogPartner first = partner("EB0001");
    LogPartner second = partner("EB0002");
    first.bytesSent = second.bytesSent = c.bytesSent;
    second.rate = c.rate;
    FaultStation s;
    s.quietStation(listOf(2), logOf({first, second}));
    const LimitedResult r = s.run();
    s.expectFailure(r, c.failure, c.place);
    const std::string records = s.stats("STATUS.SYS");
    EXPECT_EQ(records.substr(0, 6), "EB0001") << c.rate;
    if (c.place == "0004:0016") {
      // Both rows were still in the buffer of MSG.TXT.
      EXPECT_NE(s.stats("MSG.TXT").find("* EB0002   :       12  :"), std::string::npos);
    } else {
      EXPECT_EQ(records.find("EB0002"), std::string::npos) << c.rate;
    }
    s.expectNothingChangedOutside();
  }
}

TEST(HostileInput, ARowIsWrittenStatementByStatement) {
  // A partner name of 21 characters: its last six ("32768%") stand in the
  // messages columns of its record, which pass the row test and then stop
  // the run with "Type mismatch". The name's statement is in MSG.TXT.
  const std::string name = "EB0001ABCDEFGHI32768%";
  const std::string line = testsupport::ColumnLine().at(3, name).right(26, 32, "3000").right(40, 44, "5").str();
  FaultStation s;
  s.quietStation(name + "\r\n#\r\n", testsupport::logReport("EA4BBS", "01/03", "31/03", {}) + line + "\r\n");
  const LimitedResult r = s.run();
  s.expectFailure(r, "Type mismatch", "0004:0016");
  const std::string report = s.stats("MSG.TXT");
  EXPECT_EQ(report.substr(report.size() - 12), "* EB0001A  :");
  s.expectNothingChangedOutside();
}

TEST(HostileInput, PartnerNamesThatAreNoFileNames) {
  // D: is mapped inside the station, so that a file placed there shows.
  for (const std::string name : {"EA<ABC", "D:EVIL"}) {
    FaultStation s;
    s.station.makeDirectory("OTHER");
    s.quietStation("EB0001\r\n" + name + "\r\n#\r\n", logOf({partner("EB0001"), partner(name)}));
    const LimitedResult r = s.run({}, {"CORVELAN_DRIVE_D=" + s.station.path("OTHER")});
    s.expectFailure(r, "Bad file name", "0005:0003");
    EXPECT_EQ(s.stats("EB0001.PMI").substr(0, 13), "SP EB0001  \r\n") << name;
    EXPECT_TRUE(s.station.list("OTHER").empty()) << name;
    s.expectNothingChangedOutside();
  }
}

TEST(LargeStation, AMillionPartners) {
  // Every partner is one pass over a tiny LOG.T; the first and the last
  // are found.
  const long long count = scaled(1000000);
  std::string list;
  list.reserve(static_cast<std::size_t>(count) * 9 + 3);
  char name[32];
  for (long long i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "P%06lld\r\n", i);
    list += name;
  }
  list += "#\r\n";
  std::snprintf(name, sizeof name, "P%06lld", count - 1);
  FaultStation s;
  s.quietStation(list, logOf({partner("P000000"), partner(name)}));
  s.expectBigRunCompleted(std::to_string(count) + " partners", 2);
}

TEST(LargeStation, AGigabyteOfNothing) {
  // A LOG.T of two partner lines and then a hole of zero bytes up to 1 GB:
  // 0x00 bytes are dropped, so the hole is one line of nothing that each
  // partner's pass reads through.
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  const long long size = scaled(1LL << 30);
  ASSERT_EQ(truncate(s.station.path("FBB/STATS/LOG.T").c_str(), size), 0);
  s.expectBigRunCompleted(std::to_string(size) + " bytes of LOG.T", 2);
  struct stat st {};
  ASSERT_EQ(stat(s.station.path("FBB/STATS/log.wri").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, size);
}

TEST(Break, DuringTheProgramsOwnSteps) {
  // The partner scan takes a while; from its start (STATUS.SYS is there)
  // break signals keep arriving, through the steps after it, to the
  // hand-off, which waits for the BBS to take the previous mail.in. That
  // one is taken only once 20 breaks have been sent, so that many arrive
  // however fast or busy the machine is.
  FaultStation s;
  s.quietStation(listOf(static_cast<int>(scaled(20000))), logOf(partners(3)));
  s.station.write("FBB/mail.in", "SP EA4OLD\r\nold\r\n/EX\r\n");
  int sent = 0;
  Limits limits;
  limits.whileRunning = [&](pid_t pid, double) {
    if ((sent > 0 || s.station.exists("FBB/STATS/status.sys")) && kill(pid, SIGINT) == 0) ++sent;
    if (sent == 20) s.station.remove("FBB/mail.in");
  };
  const LimitedResult r = s.run(limits, {"CORVELAN_HANDOFF_WAIT=100"});
  s.expectCompleted(r);
  EXPECT_GE(sent, 20);
  EXPECT_EQ(s.messagesInMail(), 3u);
  s.expectNothingChangedOutside();
}

TEST(Break, DuringACommand) {
  // STATUS.BAT copies the log report, then runs a program that would sleep
  // for a minute; a break at the console (to the command line's process
  // group, which has the terminal) ends the interpreter and the program,
  // and the run goes on. Under valgrind the run itself takes half a minute:
  // every time is five times longer.
  const int slow = underValgrind() ? 5 : 1;
  FaultStation s;
  s.quietStation(listOf(2), "");
  s.station.remove("FBB/STATS/LOG.T");
  s.station.write("FBB/SYSTEM/LOG/FBBLOG.REP", logOf(partners(2)));
  s.station.write("FBB/STATS/STATUS.BAT", "@ECHO OFF\r\nCOPY FBBLOG.REP LOG.T\r\nNAP\r\nREM 07\r\n");
  s.station.write("FBB/STATS/nap.com", "#!/bin/sh\nread -r pid name state parent group rest < /proc/$$/stat\n"
                  "echo $group > napping.tmp && mv napping.tmp napping\nexec sleep " +
                                          std::to_string(60 * slow) + "\n");
  chmod(s.station.path("FBB/STATS/nap.com").c_str(), 0755);
  s.keepOutside();
  bool sent = false;
  Limits limits;
  limits.seconds = 50 * slow;
  limits.whileRunning = [&](pid_t run, double) {
    if (sent || !s.station.exists("FBB/STATS/napping")) return;
    const pid_t command = std::atoi(s.station.read("FBB/STATS/napping").c_str());
    EXPECT_NE(command, run) << "the command line runs in a process group of its own";
    sent = kill(-command, SIGINT) == 0;
  };
  const LimitedResult r = s.run(limits);
  EXPECT_TRUE(sent);
  s.expectCompleted(r);
  EXPECT_LT(r.seconds, 30 * slow);
  EXPECT_EQ(s.messagesInMail(), 2u);
  s.expectNothingChangedOutside();
}

TEST(Interpreter, ThatCannotRun) {
  // Beyond a missing file, a directory and a file without execute
  // permission (the whole-run tests): a file that is no program, a link
  // that leads to itself, a name that is no DOS name.
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  s.station.write("DOS/JUNK.COM", "\x7F" "ELF and nothing more");
  chmod(s.station.path("DOS/JUNK.COM").c_str(), 0755);
  ASSERT_EQ(symlink("loop.com", s.station.path("DOS/loop.com").c_str()), 0);
  s.keepOutside();
  for (const std::string comspec : {"C:\\DOS\\JUNK.COM", "C:\\DOS\\LOOP.COM", "C:\\DOS\\A<B.COM"}) {
    const LimitedResult r = s.run({}, {"COMSPEC=" + comspec});
    s.expectFailure(r, "Illegal function call", "0001:0001");
    s.expectNothingChangedOutside();
  }
}

TEST(Interpreter, ThatDiesIsNoFailure) {
  // How it ends is never looked at: the run goes on, but with no CD carried
  // over it stands at the root of C:, where it must not delete anything.
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  s.station.write("DOS/DIES.COM", "#!/bin/sh\nkill -SEGV $$\n");
  chmod(s.station.path("DOS/DIES.COM").c_str(), 0755);
  s.keepOutside();
  const LimitedResult r = s.run({}, {"COMSPEC=C:\\DOS\\DIES.COM"});
  s.expectFailure(r, "Path not found", "0001:0011");
  s.expectNothingChangedOutside();
}

// A directory beside the C: tree with a file in it: nothing a run does may
// reach it, through a link or otherwise.
class OutsideDirectory {
 public:
  OutsideDirectory() : dir_("corvelan-outside") {
    std::FILE* f = std::fopen(path("victim.txt").c_str(), "wb");
    std::fputs("a private file\n", f);
    std::fclose(f);
    before_ = files();
  }
  std::string path(const std::string& name) const { return dir_.path(name); }
  // Every entry with its contents.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      out[e.path().filename().string()] = testsupport::readFile(e.path().string());
    }
    return out;
  }
  void expectUnchanged() const { EXPECT_EQ(files(), before_); }

 private:
  testsupport::TempDirectory dir_;
  std::map<std::string, std::string> before_;
};

TEST(Links, NothingIsWrittenThroughALinkAtAName) {
  struct Case {
    std::string link;   // below C:
    bool dangling;      // to a file that does not exist outside, else to the private file
    std::string place;  // empty: the run completes
    std::string failure = "Path/File access error";
    std::string why = "is a symbolic link";
  };
  const Case cases[] = {
      {"FBB/STATS/status.sys", false, "0003:0002"}, {"FBB/STATS/status.sys", true, "0003:0002"},
      {"FBB/STATS/msg.txt", false, "0004:0002"},    {"FBB/STATS/msg.txt", true, "0004:0002"},
      // A link at a message file's name that leads to a file is a leftover
      // .PMI: kept aside, the link itself, before stage 1.
      {"FBB/STATS/eb0002.pmi", false, ""},          {"FBB/STATS/eb0002.pmi", true, "0005:0003"},
      // COPY and REN replace a link at their destination.
      {"FBB/STATS/mail.in", false, ""},             {"FBB/STATS/mail.in", true, ""},
      {"FBB/STATS/log.t", false, ""},  // STATUS.BAT copies LOG.T onto it
      {"FBB/STATS/log.wri", true, ""},  // DEL LOG.WRI finds no file in a link to nothing
      // A mail.in in C:\FBB is one the BBS has not taken: never replaced.
      {"FBB/mail.in", false, "0006:0002", "Permission denied", "has not taken the previous"},
      {"FBB/mail.in", true, "0006:0002", "Path/File access error", "), which the BBS cannot import; remove it: rm -- '"},
  };
  for (const Case& c : cases) {
    FaultStation s;
    s.quietStation(listOf(2), logOf(partners(2)));
    if (c.link == "FBB/STATS/log.t") {
      s.station.write("FBB/SYSTEM/LOG/LOGT.REP", s.stats("LOG.T"));
      s.station.remove("FBB/STATS/LOG.T");
      s.station.write("FBB/STATS/STATUS.BAT", "@ECHO OFF\r\nCOPY LOGT.REP LOG.T\r\nDEL LOGT.REP\r\nREM 07\r\n");
      s.keepOutside();
    }
    OutsideDirectory outside;
    ASSERT_EQ(symlink(outside.path(c.dangling ? "new.txt" : "victim.txt").c_str(), s.station.path(c.link).c_str()), 0);
    const LimitedResult r = s.run({}, {"CORVELAN_HANDOFF_WAIT=0"});
    if (c.place.empty()) {
      s.expectCompleted(r);
      EXPECT_EQ(s.messagesInMail(), 2u) << c.link;
    } else {
      s.expectFailure(r, c.failure, c.place);
      EXPECT_NE(r.errors.find(c.why), std::string::npos) << r.errors;
    }
    outside.expectUnchanged();
    s.expectNothingChangedOutside();
  }
}

TEST(NotAFile, FifoAtEachFileReadOrWrittenIsRefusedAtOnce) {
  struct Case {
    std::string file;
    std::string place;
    std::string batch;  // STATUS.BAT, when not the quiet one; its command fails, the run goes on
  };
  const Case cases[] = {
      // Read: the interpreter does not run STATUS.BAT either.
      {"FBB/STATS/STATUS.BAT", "0002:0001", ""},
      {"FBB/STATS/STATUS.2SA", "0003:0001", ""},
      {"FBB/STATS/LOG.T", "0003:0004", ""},
      // Written: nobody reads these FIFOs, so an open that waited would never return.
      {"FBB/STATS/status.sys", "0003:0002", ""},
      {"FBB/STATS/msg.txt", "0004:0002", ""},
      {"FBB/STATS/eb0002.pmi", "0005:0003", ""},
      {"FBB/STATS/out.txt", "", "@ECHO OFF\r\nECHO written > OUT.TXT\r\nREM 07\r\n"},
  };
  for (const Case& c : cases) {
    FaultStation s;
    s.quietStation(listOf(2), logOf(partners(2)));
    if (!c.batch.empty()) s.station.write("FBB/STATS/STATUS.BAT", c.batch);
    // The copy of the log folder passes over a FIFO there.
    ASSERT_EQ(mkfifo(s.station.path("FBB/SYSTEM/LOG/FBBLOG.002").c_str(), 0644), 0);
    s.station.remove(c.file);
    ASSERT_EQ(mkfifo(s.station.path(c.file).c_str(), 0644), 0);
    s.keepOutside();
    Limits limits;
    limits.seconds = 60;  // a run blocked on a FIFO would be killed here
    const LimitedResult r = s.run(limits);
    if (c.place.empty()) {
      s.expectCompleted(r);
      EXPECT_NE(r.errors.find("File creation error - OUT.TXT (Path/File access error)"), std::string::npos)
          << r.errors;
      EXPECT_EQ(s.messagesInMail(), 2u);
    } else {
      s.expectFailure(r, "Path/File access error", c.place);
      EXPECT_NE(r.errors.find("is no regular file"), std::string::npos) << c.file << "\n" << r.errors;
      EXPECT_NE(r.errors.find("): not a regular file (a FIFO, socket or device)\n"), std::string::npos)
          << c.file << "\n" << r.errors;
    }
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_fifo(s.station.path(c.file), ec)) << c.file;  // left as it was
    s.expectNothingChangedOutside();
  }
}

const std::string kHandOff = "0006:0002";

// The files of the stats directory a stopped hand-off keeps.
void expectMailKept(const FaultStation& s, std::size_t messages) {
  EXPECT_EQ(messagesOf(s.stats("MAIL.IN")).size(), messages);
  for (std::size_t i = 1; i <= messages; ++i) {
    EXPECT_EQ(s.stats(partnerName(static_cast<int>(i)) + ".PMI").substr(0, 3), "SP ");
  }
}

// The station's interpreter, but for the hand-off line (or `line`), where
// `instead` runs first (a shell text; it may end the interpreter itself).
void interpreterWithHandOff(FaultStation& s, const std::string& instead,
                            const std::string& line = "COPY *.IN C:\\FBB") {
  const std::string real = std::filesystem::absolute(testsupport::buildDirectory() + "/corvelan-command").string();
  s.station.write("DOS/WRAP.COM", "#!/bin/bash\nif [ \"$1\" = '/C " + line + "' ]; then\n" + instead +
                                      "\nfi\nexec '" + real + "' \"$@\"\n");
  chmod(s.station.path("DOS/WRAP.COM").c_str(), 0755);
  s.keepOutside();
}

TEST(LogFolder, NamesTheCopyMustNotBringIn) {
  for (const std::string name : {"status.bat", "STATUS.2SA", "EVIL.BAT", "tool.com", "RUN.EXE", "EXTRA.PMI", "x.in"}) {
    FaultStation s;
    s.quietStation(listOf(2), logOf(partners(2)));
    s.station.write("FBB/SYSTEM/LOG/" + name, "@ECHO OFF\r\necho planted > ../../../planted.txt\r\n");
    s.keepOutside();
    const std::map<std::string, std::string> stats = s.station.snapshot();
    const LimitedResult r = s.run();
    s.expectFailure(r, "Permission denied", "0001:0005");
    EXPECT_NE(r.errors.find("C:\\FBB\\SYSTEM\\LOG holds "), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("corvelan: failed in stage 1, stopped before command line 5, "
                            "COPY C:\\FBB\\SYSTEM\\LOG\\*.* C:\\FBB\\STATS: Permission denied\n"),
              std::string::npos)
        << r.errors;
    EXPECT_EQ(s.station.snapshot(), stats) << name;  // nothing copied, nothing run
    s.expectNothingChangedOutside();
  }
}

TEST(LogFolder, ThatCannotBeReadIsToldAsSuch) {
  if (!testsupport::canDropCapabilities()) GTEST_SKIP() << "cannot take capabilities from the program";
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  const LimitedResult r = s.runWithDirectoryMode("FBB/SYSTEM/LOG", 0);
  s.expectCompleted(r);
  EXPECT_NE(r.errors.find("warning: stage 1, command line 5, COPY C:\\FBB\\SYSTEM\\LOG\\*.* C:\\FBB\\STATS, failed: "
                          "Access denied - C:\\FBB\\SYSTEM\\LOG\\*.* (Permission denied)"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(r.errors.find("File not found"), std::string::npos) << r.errors;
  s.expectNothingChangedOutside();
}

TEST(HandOff, ThatDoesNotCompleteStopsBeforeAnyDelete) {
  struct Case {
    std::string what;
    std::string failure;
    std::function<void(FaultStation&)> setUp;
    std::string told = {};  // what the run says of it, when it is said in words of its own
  };
  const Case cases[] = {
      {"disk full", "Disk full", [](FaultStation& s) { interpreterWithHandOff(s, "ulimit -f 0"); }},
      {"interpreter killed", "Path/File access error",
       [](FaultStation& s) { interpreterWithHandOff(s, "kill -KILL $$"); }},
      {"mail.in a directory", "Path/File access error",
       [](FaultStation& s) { s.station.makeDirectory("FBB/mail.in"); }},
      {"mail.in a FIFO", "Path/File access error",
       [](FaultStation& s) { ASSERT_EQ(mkfifo(s.station.path("FBB/mail.in").c_str(), 0644), 0); }},
      {"mail.in a link to nothing", "Path/File access error",
       [](FaultStation& s) { ASSERT_EQ(symlink("nowhere", s.station.path("FBB/mail.in").c_str()), 0); }},
      // Named as --once and --history name it.
      {"the record of hand-offs a FIFO", "Path/File access error",
       [](FaultStation& s) {
         s.station.makeDirectory("FBB/STATS/.corvelan");
         ASSERT_EQ(mkfifo(s.station.path("FBB/STATS/.corvelan/handoffs").c_str(), 0644), 0);
       },
       "its line cannot be written before the copy: the record of hand-offs "},
  };
  for (const Case& c : cases) {
    // Under the file-size limit valgrind cannot write what it must itself.
    if (c.what == "disk full" && underValgrind()) continue;
    FaultStation s;
    s.quietStation(listOf(2), logOf(partners(2)));
    interpreterWithHandOff(s, ":");
    c.setUp(s);
    s.keepOutside();
    const LimitedResult r = s.run({}, {"COMSPEC=C:\\DOS\\WRAP.COM", "CORVELAN_HANDOFF_WAIT=100"});
    s.expectFailure(r, c.failure, kHandOff);
    // The command to paste is whole: the run's directory, drives, interpreter and fbb.conf.
    const std::string root = s.station.root();
    EXPECT_NE(r.errors.find("run again: cd '" + root + "' && CORVELAN_DRIVE_C='" + root + "' COMSPEC='C:\\DOS\\WRAP.COM' "
                            "FBBCONF='" + root + "/fbb.conf' corvelan --once"),
              std::string::npos)
        << c.what << "\n" << r.errors;
    // The copy ran and failed, or the run stopped before it at a mail.in it cannot replace.
    const bool copyRan = c.what == "disk full" || c.what == "interpreter killed";
    EXPECT_NE(r.errors.find(std::string("failed in stage 6, ") +
                            (copyRan ? "running" : "stopped before") + " command line 2, COPY *.IN C:\\FBB"),
              std::string::npos)
        << c.what << "\n" << r.errors;
    EXPECT_LT(r.seconds, 100) << c.what;  // nothing that cannot be imported is waited for
    if (!c.told.empty()) {
      EXPECT_NE(r.errors.find(c.told + s.station.path("FBB/STATS/.corvelan/handoffs") +
                              " is a FIFO, not a regular file; nothing was handed over"),
                std::string::npos)
          << r.errors;
    }
    expectMailKept(s, 2);
    EXPECT_NE(s.stats("LOG.WRI"), "<missing>") << c.what;
    EXPECT_EQ(s.station.find("FBB", "mail.lck"), "") << c.what;
    s.expectNothingChangedOutside();
  }
}

TEST(HandOff, AJoinThatFailsKeepsTheMessageFiles) {
  if (underValgrind()) GTEST_SKIP() << "under the file-size limit valgrind cannot write what it must itself";
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  interpreterWithHandOff(s, "ulimit -f 0", "COPY *.PMI MAIL.IN");
  const LimitedResult r = s.run({}, {"COMSPEC=C:\\DOS\\WRAP.COM"});
  s.expectFailure(r, "Disk full", "0005:0007");
  EXPECT_NE(r.errors.find("COPY *.PMI MAIL.IN did not complete"), std::string::npos) << r.errors;
  EXPECT_EQ(s.stats("EB0001.PMI").substr(0, 3), "SP ");
  EXPECT_EQ(s.stats("EB0002.PMI").substr(0, 3), "SP ");
  EXPECT_EQ(s.station.find("FBB", "mail.in"), "");
  s.expectNothingChangedOutside();
}

TEST(HandOff, ThatCannotWriteTheBbsDirectory) {
  if (!testsupport::canDropCapabilities()) GTEST_SKIP() << "cannot take capabilities from the program";
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  const LimitedResult r = s.runWithDirectoryMode("FBB", 0555);
  s.expectFailure(r, "Path/File access error", kHandOff);
  EXPECT_NE(r.errors.find("mail.lck cannot be created"), std::string::npos) << r.errors;
  expectMailKept(s, 2);
  s.expectNothingChangedOutside();
}

TEST(HandOff, WithoutMessagesThereIsNothingToHandOver) {
  // No partner found: no MAIL.IN, and COPY *.IN finding nothing is no failure.
  FaultStation s;
  s.quietStation(listOf(2), logOf({}));
  s.station.write("FBB/mail.in", "the last period's, not yet taken");
  s.keepOutside();
  const LimitedResult r = s.run({}, {"CORVELAN_HANDOFF_WAIT=0"});
  s.expectCompleted(r);
  EXPECT_EQ(s.station.read("FBB/mail.in"), "the last period's, not yet taken");
}

TEST(HandOff, WaitsForTheBbsToTakeTheWaitingMailIn) {
  // The BBS takes the previous mail.in a little later; the run then hands
  // over its own, holding mail.lck while the interpreter puts it in place.
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  s.station.write("FBB/mail.in", "SP EA4OLD\r\nold\r\n/EX\r\n");
  interpreterWithHandOff(s, "[ -e ../mail.lck ] && echo held > ../lock.seen");
  // Told once while it waits: how long, and for what. The BBS takes the
  // file once the run has said that it waits.
  const std::string waits = "corvelan: the hand-off waits up to 60 s for the BBS to take the previous C:\\FBB\\MAIL.IN (" +
                            s.station.path("FBB/mail.in") + ")\n";
  bool taken = false;
  Limits limits;
  limits.afterErrors = [&](const std::string& errors) {
    if (!taken && errors.find(waits) != std::string::npos) {
      s.station.remove("FBB/mail.in");
      taken = true;
    }
  };
  const LimitedResult r = s.run(limits, {"COMSPEC=C:\\DOS\\WRAP.COM", "CORVELAN_HANDOFF_WAIT=60"});
  s.expectCompleted(r);
  EXPECT_NE(r.errors.find(waits), std::string::npos) << r.errors;
  EXPECT_EQ(r.errors.find(waits), r.errors.rfind(waits)) << r.errors;
  EXPECT_TRUE(taken);
  EXPECT_EQ(s.messagesInMail(), 2u);
  EXPECT_EQ(s.station.read("FBB/lock.seen"), "held\n");
  EXPECT_EQ(s.station.find("FBB", "mail.lck"), "");
  EXPECT_EQ(s.stats("MAIL.IN"), "<missing>");
}

TEST(HandOff, NeverReplacesAMailInTheBbsHasNotTaken) {
  struct Case {
    std::string file;  // in C:\FBB
    std::string why;
  };
  for (const Case& c : {Case{"mail.in", "has not taken the previous"}, Case{"mail.lck", "has been held for 1 s"}}) {
    FaultStation s;
    s.quietStation(listOf(2), logOf(partners(2)));
    s.station.write("FBB/" + c.file, "the BBS's");
    s.keepOutside();
    const LimitedResult r = s.run({}, {"CORVELAN_HANDOFF_WAIT=1"});
    s.expectFailure(r, "Permission denied", kHandOff);
    EXPECT_NE(r.errors.find(c.why), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("failed in stage 6, stopped before command line 2, COPY *.IN C:\\FBB"),
              std::string::npos)
        << r.errors;
    EXPECT_GE(r.seconds, 1);
    EXPECT_EQ(s.station.read("FBB/" + c.file), "the BBS's");
    EXPECT_EQ(s.station.list("FBB"), (std::vector<std::string>{"STATS", "SYSTEM", c.file}));
    expectMailKept(s, 2);
    s.expectNothingChangedOutside();
  }
}

TEST(HandOff, AMailInThatAppearsWhileItCopiesIsNotReplaced) {
  // Another tool drops a mail.in without taking mail.lck, after the run
  // found none: it stays as it is, and the run keeps its own.
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  interpreterWithHandOff(s, "printf theirs > ../mail.in");
  const LimitedResult r = s.run({}, {"COMSPEC=C:\\DOS\\WRAP.COM", "CORVELAN_HANDOFF_WAIT=0"});
  s.expectFailure(r, "Permission denied", kHandOff);
  EXPECT_NE(r.errors.find("a mail.in appeared in"), std::string::npos) << r.errors;
  EXPECT_EQ(s.station.read("FBB/mail.in"), "theirs");
  EXPECT_EQ(s.station.find("FBB", "mail.lck"), "");
  expectMailKept(s, 2);
  s.expectNothingChangedOutside();
}

TEST(HandOff, StoppedAfterItsCopyIsNeverOfferedAgain) {
  // The interpreter puts MAIL.IN in place and is killed before it tells
  // its outcome: the BBS has the report, so nothing advises sending it,
  // and the next run keeps it aside as handed over.
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  interpreterWithHandOff(s, "cp mail.in ../mail.in && kill -KILL $$");
  LimitedResult r = s.run({}, {"COMSPEC=C:\\DOS\\WRAP.COM", "CORVELAN_HANDOFF_WAIT=0"});
  s.expectFailure(r, "Path/File access error", kHandOff);
  EXPECT_NE(r.errors.find("had reached " + s.station.path("FBB/mail.in") +
                          " already, and the record of hand-offs says so: do not hand it over again"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(r.errors.find("run again"), std::string::npos) << r.errors;
  const std::string handed = s.station.read("FBB/mail.in");
  EXPECT_EQ(messagesOf(handed).size(), 2u);

  s.station.write("FBB/STATS/LOG.T", logOf(partners(2)));
  r = s.run({}, {"CORVELAN_HANDOFF_WAIT=0"});
  const std::vector<std::string> kept = s.station.list("FBB/STATS/.corvelan/kept");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].ends_with("-handed-over")) << kept[0];
  EXPECT_NE(r.errors.find("handed over to the BBS already"), std::string::npos) << r.errors;
  EXPECT_EQ(r.errors.find("To hand it over: corvelan --hand-over"), std::string::npos) << r.errors;
  EXPECT_EQ(s.station.read("FBB/mail.in"), handed);  // still the BBS's to take
}

TEST(HandOff, ALockLeftForAnHourIsRemoved) {
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  s.station.write("FBB/mail.lck", "");
  const timeval old[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
  ASSERT_EQ(utimes(s.station.path("FBB/mail.lck").c_str(), old), 0);
  s.keepOutside();
  const LimitedResult r = s.run({}, {"CORVELAN_HANDOFF_WAIT=0"});
  s.expectCompleted(r);
  EXPECT_EQ(s.messagesInMail(), 2u);
  EXPECT_EQ(s.station.find("FBB", "mail.lck"), "");
}

// True while the process runs (a zombie no longer does).
bool running(pid_t pid) {
  const std::string stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name = stat.rfind(')');
  return name != std::string::npos && stat.size() > name + 2 && stat[name + 2] != 'Z';
}

pid_t pidIn(const FaultStation& s, const std::string& file) {
  return static_cast<pid_t>(std::atoi(s.station.read(file).c_str()));
}

TEST(Stop, WhileTheBbsLockIsHeld) {
  // The hand-off's interpreter has made a temporary in C:\FBB and waits on
  // a program of its own when SIGTERM (systemctl stop) or SIGHUP reaches
  // the run: the program and the interpreter are ended, the lock and the
  // temporary removed, MAIL.IN and the message files kept, and the run
  // ends by that signal, saying what it kept.
  for (const int signal : {SIGTERM, SIGHUP}) {
    FaultStation s;
    s.quietStation(listOf(2), logOf(partners(2)));
    interpreterWithHandOff(s, ": > ../.corvelan-copy.AbC123\nsleep 60 & echo $! > ../sleeper\n"
                              "[ -e ../mail.lck ] && cp ../mail.lck ../lock.part && mv ../lock.part ../lock.seen\nwait");
    bool sent = false;
    Limits limits;
    limits.seconds = 50;
    limits.whileRunning = [&](pid_t run, double) {
      if (!sent && s.station.exists("FBB/lock.seen")) sent = kill(run, signal) == 0;
    };
    const LimitedResult r = s.run(limits, {"COMSPEC=C:\\DOS\\WRAP.COM"});
    ASSERT_TRUE(sent);
    EXPECT_EQ(r.status, 128 + signal) << r.errors;
    EXPECT_EQ(reportsIn(r.output), "");
    EXPECT_LT(r.seconds, 20);
    EXPECT_FALSE(running(pidIn(s, "FBB/sleeper")));
    EXPECT_EQ(s.station.read("FBB/lock.seen").rfind("corvelan run pid=", 0), 0u);  // the lock names the run
    EXPECT_EQ(s.station.list("FBB"), (std::vector<std::string>{"STATS", "SYSTEM", "lock.seen", "sleeper"}));
    expectMailKept(s, 2);
    EXPECT_NE(r.errors.find(std::string("stopped by SIG") + sigabbrev_np(signal) +
                            " in stage 6, running command line 2, COPY *.IN C:\\FBB: that command line was ended"),
              std::string::npos)
        << r.errors;
    EXPECT_NE(r.errors.find("no report of this run reached the BBS"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("' corvelan --once (it keeps them aside"), std::string::npos) << r.errors;
    s.expectNothingChangedOutside();
  }
}

TEST(Stop, WhileTheHandOffWaitsForTheBbs) {
  // The BBS has not taken the last mail.in; the stop ends the wait at
  // once, and the BBS's file stays as it is.
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  s.station.write("FBB/mail.in", "the BBS's");
  s.keepOutside();
  // The stop comes once the run has said that it waits.
  bool sent = false, waiting = false;
  Limits limits;
  limits.afterErrors = [&](const std::string& errors) {
    waiting = errors.find("the hand-off waits up to 100 s") != std::string::npos;
  };
  limits.whileRunning = [&](pid_t run, double) {
    if (!sent && waiting) sent = kill(run, SIGTERM) == 0;
  };
  const LimitedResult r = s.run(limits, {"CORVELAN_HANDOFF_WAIT=100"});
  ASSERT_TRUE(sent);
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_LT(r.seconds, 20);
  EXPECT_NE(r.errors.find("stopped by SIGTERM in stage 6, stopped before command line 2, COPY *.IN C:\\FBB;"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(s.station.list("FBB"), (std::vector<std::string>{"STATS", "SYSTEM", "mail.in"}));
  EXPECT_EQ(s.station.read("FBB/mail.in"), "the BBS's");
  expectMailKept(s, 2);
  s.expectNothingChangedOutside();
}

TEST(Stop, DuringTheProgramsOwnSteps) {
  // In the partner scan: the run stops before its next step, with the
  // bytes of its open channels written out, and nothing made is handed over.
  FaultStation s;
  s.quietStation(listOf(static_cast<int>(scaled(20000))), logOf(partners(3)));
  bool sent = false;
  Limits limits;
  limits.whileRunning = [&](pid_t run, double) {
    if (!sent && s.station.exists("FBB/STATS/status.sys")) sent = kill(run, SIGTERM) == 0;
  };
  const LimitedResult r = s.run(limits);
  ASSERT_TRUE(sent);
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_EQ(reportsIn(r.output), "");
  EXPECT_NE(r.errors.find("stopped by SIGTERM in stage "), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("no report of this run was handed over"), std::string::npos) << r.errors;
  EXPECT_EQ(s.station.find("FBB", "mail.in"), "");
  // The partner records so far, whole: the last buffer was written out.
  const std::string records = s.stats("STATUS.SYS");
  if (records != "<missing>") {
    EXPECT_TRUE(records.empty() || records.ends_with("\r\n")) << records.size();
  }
  s.expectNothingChangedOutside();
}

TEST(Stop, AKilledRunsLockIsRemovedByTheNextRun) {
  // kill -9 in the middle of the hand-off leaves mail.lck, and a program
  // the hand-off started still running: while it runs it holds the station,
  // so the next run stops at once; once it has ended, the next run knows
  // the lock for a killed run's and hands over at once.
  FaultStation s;
  s.quietStation(listOf(2), "");
  s.station.remove("FBB/STATS/LOG.T");
  s.station.write("FBB/SYSTEM/LOG/FBBLOG.REP", logOf(partners(2)));
  s.station.write("FBB/STATS/STATUS.BAT", "@ECHO OFF\r\nCOPY FBBLOG.REP LOG.T\r\nREM 07\r\n");
  interpreterWithHandOff(s, "sleep 60 >/dev/null 2>&1 & echo $! > ../sleeper\n: > ../lock.seen\nwait");
  Limits limits;
  limits.whileRunning = [&](pid_t run, double) {
    if (s.station.exists("FBB/lock.seen")) kill(run, SIGKILL);
  };
  const LimitedResult killed = s.run(limits, {"COMSPEC=C:\\DOS\\WRAP.COM"});
  ASSERT_EQ(killed.status, 128 + SIGKILL);
  ASSERT_TRUE(s.station.exists("FBB/mail.lck"));
  const pid_t sleeper = pidIn(s, "FBB/sleeper");
  ASSERT_TRUE(running(sleeper));
  s.station.remove("FBB/lock.seen");
  s.station.remove("FBB/sleeper");

  const LimitedResult held = s.run({}, {"CORVELAN_HANDOFF_WAIT=0"});
  s.expectFailure(held, "Permission denied", "0001:0000");
  EXPECT_NE(held.errors.find("another run holds the station"), std::string::npos) << held.errors;

  kill(sleeper, SIGKILL);
  for (int i = 0; i < 1000 && running(sleeper); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const LimitedResult next = s.run({}, {"CORVELAN_HANDOFF_WAIT=0"});
  s.expectCompleted(next);
  EXPECT_NE(next.errors.find("left by a run of corvelan that was killed"), std::string::npos) << next.errors;
  EXPECT_EQ(s.messagesInMail(), 2u);
  EXPECT_EQ(s.station.find("FBB", "mail.lck"), "");
  s.expectNothingChangedOutside();
}

TEST(TimeLimit, ACommandLineThatNeverEnds) {
  // A batch file in a loop, and one whose program waits (its programs are
  // ended with it): past the limit the run stops with "Device timeout" at
  // STATUS.BAT's place, before anything is deleted.
  struct Case {
    std::string what;
    std::string batch;
  };
  for (const Case& c : {Case{"a GOTO loop", "@ECHO OFF\r\n:AGAIN\r\nGOTO AGAIN\r\nREM 07\r\n"},
                        Case{"a program that waits", "@ECHO OFF\r\nNAP\r\nREM 07\r\n"}}) {
    FaultStation s;
    s.quietStation(listOf(2), logOf(partners(2)));
    s.station.write("FBB/STATS/STATUS.BAT", c.batch);
    s.station.write("FBB/STATS/nap.com", "#!/bin/sh\nsleep 60 & echo $! > sleeper\nwait\n");
    chmod(s.station.path("FBB/STATS/nap.com").c_str(), 0755);
    s.station.write("FBB/STATS/OLD.A", "a by-product the run would delete");
    s.keepOutside();
    // The limit leaves the command lines before STATUS.BAT room on a busy
    // machine under the sanitizers (the log folder's copy syncs its files).
    const LimitedResult r = s.run({}, {"CORVELAN_COMMAND_TIMEOUT=4"});
    s.expectFailure(r, "Device timeout", "0001:0006");
    EXPECT_LT(r.seconds, 20) << c.what;
    EXPECT_NE(r.errors.find("failed in stage 1, running command line 6, STATUS.BAT: STATUS.BAT ran past its time "
                            "limit of 4 s (CORVELAN_COMMAND_TIMEOUT)"),
              std::string::npos)
        << c.what << "\n" << r.errors;
    if (s.station.exists("FBB/STATS/sleeper")) {
      EXPECT_FALSE(running(pidIn(s, "FBB/STATS/sleeper"))) << c.what;
    }
    EXPECT_EQ(s.stats("OLD.A"), "a by-product the run would delete") << c.what;
    s.expectNothingChangedOutside();
  }
}

TEST(HandOff, TheBbsCanReadMailInWhateverTheUmask) {
  // Under umask 077 the interpreter makes mail.in 0600; the hand-off gives
  // it C:\FBB's group and read permission for the owner and the group.
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  const gid_t group = geteuid() == 0 ? 65534 : getegid();  // root can give any group
  ASSERT_EQ(chown(s.station.path("FBB").c_str(), static_cast<uid_t>(-1), group), 0);
  const mode_t saved = umask(077);
  const LimitedResult r = s.run();
  umask(saved);
  s.expectCompleted(r);
  struct stat st {};
  ASSERT_EQ(stat(s.station.path("FBB/mail.in").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(r.errors.find("cannot be made readable"), std::string::npos) << r.errors;

  // A run that may not give mail.in that group (root without CAP_CHOWN, as
  // a user outside the group) says who cannot read it, and how to mend it.
  if (geteuid() != 0 || !testsupport::canDropCapabilities()) return;
  FaultStation other;
  other.quietStation(listOf(2), logOf(partners(2)));
  ASSERT_EQ(chown(other.station.path("FBB").c_str(), static_cast<uid_t>(-1), group), 0);
  Limits limits;
  limits.capabilitiesDropped = {CAP_CHOWN};
  umask(077);
  const LimitedResult told = other.run(limits);
  umask(saved);
  other.expectCompleted(told);
  EXPECT_NE(told.errors.find("cannot be made readable by the owner and the group of C:\\FBB"), std::string::npos)
      << told.errors;
  EXPECT_NE(told.errors.find("&& chmod g+r "), std::string::npos) << told.errors;
}

TEST(RootRun, RefusesAStationAnotherUserCanChange) {
  if (geteuid() != 0) GTEST_SKIP() << "only a run as root is refused";
  struct Case {
    std::string what;
    std::function<void(FaultStation&)> change;
    std::string found;   // in the cause
    std::string advice;  // in the pasteable command
  };
  const auto nobody = [](FaultStation& s, const std::string& name) {
    ASSERT_EQ(lchown(s.station.path(name).c_str(), 65534, static_cast<gid_t>(-1)), 0);
  };
  const Case cases[] = {
      {"the stats directory writable by others",
       [](FaultStation& s) { chmod(s.station.path("FBB/STATS").c_str(), 0777); }, "(C:\\FBB\\STATS) is writable by others",
       "chmod go-w "},
      // The station is root's: the user can run it once it is that user's.
      {"STATUS.BAT another user's", [&](FaultStation& s) { nobody(s, "FBB/STATS/STATUS.BAT"); },
       "(C:\\FBB\\STATS\\STATUS.BAT) is owned by user ",
       "/FBB/STATS/STATUS.BAT, once the station is that user's too (chown -R 'nobody' '"},
      {"the stats directory another user's", [&](FaultStation& s) { nobody(s, "FBB/STATS"); },
       "(C:\\FBB\\STATS) is owned by user ", "runuser -u "},
      {"the log folder writable by its group",
       [](FaultStation& s) { chmod(s.station.path("FBB/SYSTEM/LOG").c_str(), 0775); },
       "(C:\\FBB\\SYSTEM\\LOG) is writable by group ", "chmod go-w "},
      {"the directory above C: writable by others",
       [](FaultStation& s) { chmod(s.station.path("..").c_str(), 0777); }, "(a directory above the root of C:)",
       "chmod go-w "},
      {"the interpreter another user's",
       [&](FaultStation& s) {
         s.station.write("DOS/CMD.COM", testsupport::readFile(testsupport::buildDirectory() + "/corvelan-command"));
         chmod(s.station.path("DOS/CMD.COM").c_str(), 0755);
         nobody(s, "DOS/CMD.COM");
       },
       "(the command interpreter C:\\DOS\\CMD.COM) is owned by user ", "runuser -u "},
      // The station's state: what a run moves its leftovers into and reads
      // its record from.
      {"the state folder another user's",
       [&](FaultStation& s) {
         s.station.makeDirectory("FBB/STATS/.corvelan/kept");
         nobody(s, "FBB/STATS/.corvelan");
       },
       "(the state folder C:\\FBB\\STATS/.corvelan) is owned by user ",
       "/FBB/STATS/.corvelan is owned by user nobody, not by root, the owner of C:\\FBB\\STATS: it is not the station "
       "owner's; look at what it holds, then give it to root (chown -R 'root' -- '"},
      // Another user's link for the state folder, to that user's directory:
      // the station is not to be given to that user.
      {"the state folder a link another user planted",
       [&](FaultStation& s) {
         s.station.makeDirectory("../evil");
         nobody(s, "../evil");
         ASSERT_EQ(symlink(s.station.path("../evil").c_str(), s.station.path("FBB/STATS/.corvelan").c_str()), 0);
         nobody(s, "FBB/STATS/.corvelan");
       },
       "(the state folder C:\\FBB\\STATS/.corvelan) is owned by user ",
       "is owned by user nobody, not by root, the owner of C:\\FBB\\STATS: it is not the station owner's; look at "
       "what it leads to, then remove the link (a run makes the state folder anew): rm -- '"},
      {"the kept folder a link to another user's directory",
       [&](FaultStation& s) {
         s.station.makeDirectory("FBB/STATS/.corvelan");
         s.station.makeDirectory("../elsewhere");
         nobody(s, "../elsewhere");
         ASSERT_EQ(symlink(s.station.path("../elsewhere").c_str(), s.station.path("FBB/STATS/.corvelan/kept").c_str()), 0);
       },
       "(the kept folder C:\\FBB\\STATS/.corvelan/kept) is owned by user ", "/FBB/STATS/.corvelan/kept leads to "},
      {"the kept folder a link to where another user's directory would have it",
       [&](FaultStation& s) {
         s.station.makeDirectory("FBB/STATS/.corvelan");
         s.station.makeDirectory("../elsewhere");
         nobody(s, "../elsewhere");
         ASSERT_EQ(symlink(s.station.path("../elsewhere/kept").c_str(), s.station.path("FBB/STATS/.corvelan/kept").c_str()),
                   0);
       },
       "(the directory the kept folder C:\\FBB\\STATS/.corvelan/kept leads into) is owned by user ",
       "then remove the link (a run makes the state folder anew): rm -- '"},
      {"a kept report writable by its group",
       [](FaultStation& s) {
         s.station.write("FBB/STATS/.corvelan/kept/2026-12-01-003005/MAIL.IN", "SP EA4ABC\r\n");
         chmod(s.station.path("FBB/STATS/.corvelan/kept/2026-12-01-003005").c_str(), 0775);
       },
       "(the kept report C:\\FBB\\STATS/.corvelan/kept/2026-12-01-003005) is writable by group ", "chmod go-w "},
      {"the record of hand-offs another user's",
       [&](FaultStation& s) {
         s.station.write("FBB/STATS/.corvelan/handoffs", "");
         nobody(s, "FBB/STATS/.corvelan/handoffs");
       },
       "(the record of hand-offs C:\\FBB\\STATS/.corvelan/handoffs) is owned by user ",
       "or remove it (rm -- '"},
  };
  for (const Case& c : cases) {
    FaultStation s;
    s.quietStation(listOf(2), logOf(partners(2)));
    // A leftover of an earlier run, which a run moves into the state
    // folder: it stays where it is.
    s.station.write("FBB/STATS/OLD.PMI", "SP EA4ABC\r\n");
    c.change(s);
    const std::map<std::string, std::string> before = s.station.snapshot();
    const LimitedResult r = s.run({}, {"COMSPEC=C:\\DOS\\CMD.COM"});
    s.expectFailure(r, "Permission denied", "0001:0000");
    EXPECT_NE(r.errors.find("this run is root's"), std::string::npos) << c.what << "\n" << r.errors;
    EXPECT_NE(r.errors.find("corvelan: failed in stage 1, before its first command line: a run as root on a station "
                            "that another user can change\n"),
              std::string::npos)
        << c.what << "\n" << r.errors;
    EXPECT_NE(r.errors.find(c.found), std::string::npos) << c.what << "\n" << r.errors;
    EXPECT_NE(r.errors.find(c.advice), std::string::npos) << c.what << "\n" << r.errors;
    // Only the advice that names a user to run as gives the station away.
    if (c.advice.find("runuser") == std::string::npos && c.advice.find("chown -R 'nobody'") == std::string::npos) {
      EXPECT_EQ(r.errors.find("runuser"), std::string::npos) << c.what << "\n" << r.errors;
      EXPECT_EQ(r.errors.find("chown -R 'nobody'"), std::string::npos) << c.what << "\n" << r.errors;
    }
    // --check finds it and gives the same advice.
    const testsupport::Station::Result check = s.station.run({"COMSPEC=C:\\DOS\\CMD.COM"}, "", {"--check"});
    EXPECT_NE(check.errors.find("problem: a run as root would refuse this station"), std::string::npos) << c.what;
    EXPECT_NE(check.errors.find(c.found), std::string::npos) << c.what << "\n" << check.errors;
    EXPECT_NE(check.errors.find(c.advice), std::string::npos) << c.what << "\n" << check.errors;
    // The user's run is whole, as the station's job runs it: its fbb.conf, and --once.
    if (c.advice == "runuser -u ") {
      for (const std::string& part : {" 'FBBCONF=" + s.station.root() + "/fbb.conf' ",
                                      " '" + testsupport::buildDirectory() + "/corvelan' '--once'\n"}) {
        EXPECT_NE(check.errors.find(part), std::string::npos) << c.what << "\n" << check.errors;
      }
    }
    EXPECT_EQ(s.station.snapshot(), before) << c.what;
  }
  // The same station is refused by a dry run and is a problem for --check.
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  chmod(s.station.path("FBB/STATS").c_str(), 0777);
  const std::map<std::string, std::string> before = s.station.snapshot();
  const testsupport::Station::Result dry = s.station.run({}, "", {"--dry-run"});
  EXPECT_EQ(dry.status, 2);
  EXPECT_NE(dry.errors.find("dry run refused: it is root's"), std::string::npos) << dry.errors;
  const testsupport::Station::Result check = s.station.run({}, "", {"--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.errors.find("problem: a run as root would refuse"), std::string::npos) << check.errors;
  EXPECT_EQ(s.station.snapshot(), before);
}

TEST(RootRun, AStickyDirectoryAboveTheStationIsNoRisk) {
  // Like /tmp: others may write there but not replace what root owns.
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  chmod(s.station.path("..").c_str(), 01777);
  s.expectCompleted(s.run());
  EXPECT_EQ(s.messagesInMail(), 2u);
}

TEST(LogFolder, ALinkIsRefusedWhoeverRuns) {
  OutsideDirectory outside;
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  ASSERT_EQ(symlink(outside.path("victim.txt").c_str(), s.station.path("FBB/SYSTEM/LOG/fbblog.002").c_str()), 0);
  s.keepOutside();
  const std::map<std::string, std::string> before = s.station.snapshot();
  const LimitedResult r = s.run();
  s.expectFailure(r, "Permission denied", "0001:0005");
  EXPECT_NE(r.errors.find("fbblog.002 (a link)"), std::string::npos) << r.errors;
  EXPECT_EQ(s.station.snapshot(), before);
  outside.expectUnchanged();
}

TEST(OneRunAtATime, TwoStartedTogether) {
  // Whichever gets the station first hands over one whole MAIL.IN; the
  // other stops cleanly: at once, or at the hand-off when the first has
  // already left its MAIL.IN for the BBS (which is not there to take it).
  const std::string list = listOf(3);
  const std::string log = logOf(partners(3));
  const std::vector<std::string> complete = completeFilesOf(list, log).messages;
  int stoppedAtOnce = 0;
  const int rounds = kSanitized || underValgrind() ? 4 : 12;
  for (int round = 0; round < rounds; ++round) {
    FaultStation s;
    s.quietStation(list, log);
    LimitedResult results[2];
    std::thread second([&] { results[1] = s.run({}, {"CORVELAN_HANDOFF_WAIT=0"}); });
    results[0] = s.run({}, {"CORVELAN_HANDOFF_WAIT=0"});
    second.join();
    const int winner = results[0].status == 0 ? 0 : 1;
    const LimitedResult& loser = results[1 - winner];
    s.expectCompleted(results[winner]);
    EXPECT_EQ(loser.status, 255);
    const std::string report = reportsIn(loser.output);
    if (report == failureLine("Permission denied", "0001:0000")) {
      ++stoppedAtOnce;
      EXPECT_NE(loser.errors.find("another run holds the station"), std::string::npos) << loser.errors;
    } else {
      EXPECT_EQ(report, failureLine("Permission denied", kHandOff)) << loser.output;
    }
    EXPECT_EQ(messagesOf(s.station.readDos("FBB", "MAIL.IN")), complete) << "round " << round;
    s.expectNothingChangedOutside();
  }
  std::printf("stopped at once in %d of %d rounds\n", stoppedAtOnce, rounds);
}

TEST(OneRunAtATime, ASecondRunChangesNothing) {
  // The station is held (as by a run that is still going): the run stops at
  // once and every file stays as it was.
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  const int held = open(s.station.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const std::map<std::string, std::string> before = s.station.snapshot();
  const LimitedResult r = s.run();
  close(held);
  s.expectFailure(r, "Permission denied", "0001:0000");
  EXPECT_NE(r.errors.find("another run holds the station"), std::string::npos) << r.errors;
  // The cause names the check that stopped it, not every check of its place.
  EXPECT_NE(r.errors.find("corvelan: failed in stage 1, before its first command line: another run, or a program a "
                          "run started, holds the station's lock\n"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(s.station.snapshot(), before);
}

// The message files of last period's report: its number 06, its partners
// EB0001 and EB0009 (dropped from STATUS.2SA since).
const std::string kOldMessage1 =
    "SP EB0001  \r\nReporte N\xA7 06/ de CORVELAN\r\n    *    Fwd entre el: 01/11 y el 30/11      *\r\n/EX\r\n";
const std::string kOldMessage9 =
    "SP EB0009  \r\nReporte N\xA7 06/ de CORVELAN\r\n    *    Fwd entre el: 01/11 y el 30/11      *\r\n/EX\r\n";

// Every kept file below the stats directory's kept folder, by its name
// there, with its contents.
std::map<std::string, std::string> keptFiles(const FaultStation& s) {
  std::map<std::string, std::string> kept;
  const std::string top = s.station.path("FBB/STATS/.corvelan/kept");
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(top, ec); it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) kept[it->path().filename().string()] = testsupport::readFile(it->path().string());
  }
  return kept;
}

TEST(Leftovers, AnEarlierRunsReportIsKeptAsideNeverSentNeverLost) {
  struct Case {
    std::string what;
    std::map<std::string, std::string> left;  // in the stats directory
    bool handedOver;   // its MAIL.IN still waits in C:\FBB, for the BBS to take
    bool recorded = false;  // the BBS took it; the record of hand-offs names it
  };
  const Case cases[] = {
      {"a stopped hand-off", {{"MAIL.IN", kOldMessage1 + kOldMessage9}, {"EB0001.PMI", kOldMessage1},
                              {"EB0009.PMI", kOldMessage9}}, false},
      {"stopped after its copy", {{"MAIL.IN", kOldMessage1 + kOldMessage9}, {"EB0001.PMI", kOldMessage1},
                                  {"EB0009.PMI", kOldMessage9}}, true},
      {"a half message file", {{"EB0001.PMI", kOldMessage1}, {"EB0009.PMI", kOldMessage9.substr(0, 40)}}, false},
      {"stopped after its copy, taken", {{"MAIL.IN", kOldMessage1 + kOldMessage9}, {"EB0001.PMI", kOldMessage1},
                                         {"EB0009.PMI", kOldMessage9}}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultStation s;
    // This period: partners EB0001 and EB0002, report 07.
    s.quietStation(listOf(2), logOf(partners(2)));
    for (const auto& [name, bytes] : c.left) s.station.write("FBB/STATS/" + name, bytes);
    if (c.handedOver) s.station.write("FBB/mail.in", c.left.at("MAIL.IN"));
    if (c.recorded) {
      s.station.write("FBB/STATS/.corvelan/handoffs",
                      "2026-11-30T08:00:05+0000\t06/\t01/11-30/11\t2\t" +
                          std::to_string(c.left.at("MAIL.IN").size()) + "\tEB0001 EB0009\n");
    }
    s.keepOutside();
    Limits limits;
    bool taken = !c.handedOver;
    limits.whileRunning = [&](pid_t, double) {
      // The BBS takes last period's mail.in once this run is under way.
      if (!taken && s.station.exists("FBB/STATS/.corvelan")) {
        s.station.remove("FBB/mail.in");
        taken = true;
      }
    };
    const LimitedResult r = s.run(limits, {"CORVELAN_HANDOFF_WAIT=30"});
    s.expectCompleted(r);
    // Only this run's report went out, to this period's partners.
    const std::vector<std::string> sent = messagesOf(s.station.readDos("FBB", "MAIL.IN"));
    ASSERT_EQ(sent.size(), 2u) << r.errors;
    EXPECT_EQ(sent[0].substr(0, 13), "SP EB0001  \r\n");
    EXPECT_EQ(sent[1].substr(0, 13), "SP EB0002  \r\n");
    for (const std::string& m : sent) EXPECT_EQ(m.find("06/"), std::string::npos) << m;
    EXPECT_NE(r.errors.find(" 2 message(s) handed over"), std::string::npos) << r.errors;
    // Nothing of the old report is lost: it is kept, byte for byte.
    EXPECT_EQ(keptFiles(s), c.left);
    EXPECT_EQ(s.stats("EB0009.PMI"), "<missing>");
    EXPECT_NE(r.errors.find("warning: a report kept from an earlier run is in " +
                            s.station.path("FBB/STATS/.corvelan/kept/")),
              std::string::npos)
        << r.errors;
    if (c.handedOver || c.recorded) {
      EXPECT_NE(r.errors.find("handed over to the BBS already"), std::string::npos) << r.errors;
      EXPECT_EQ(r.errors.find("run again"), std::string::npos) << r.errors;
    } else if (c.what == "a half message file") {
      // Never sent, not even the whole message beside it.
      EXPECT_NE(r.errors.find("EB0009.PMI: no whole message"), std::string::npos) << r.errors;
      EXPECT_NE(r.errors.find("a half message file is never sent"), std::string::npos) << r.errors;
      EXPECT_EQ(r.errors.find("corvelan --hand-over"), std::string::npos) << r.errors;
    } else {
      EXPECT_NE(r.errors.find("hand it over: cd '" + s.station.root() + "' && CORVELAN_DRIVE_C='" + s.station.root() +
                              "' FBBCONF='" + s.station.root() + "/fbb.conf' corvelan --hand-over '"),
                std::string::npos)
          << r.errors;
    }
    s.expectNothingChangedOutside();

    // The next run tells the kept report again, and still sends only its own.
    s.station.remove("FBB/" + s.station.find("FBB", "mail.in"));
    s.station.write("FBB/STATS/LOG.T", logOf(partners(2)));
    const LimitedResult again = s.run({}, {"CORVELAN_HANDOFF_WAIT=0"});
    s.expectCompleted(again);
    EXPECT_EQ(s.messagesInMail(), 2u);
    EXPECT_NE(again.errors.find("warning: a report kept from an earlier run"), std::string::npos) << again.errors;
    EXPECT_EQ(keptFiles(s), c.left);
  }
}

TEST(Leftovers, AMessageFileStatusBatMakesIsJoinedAsBefore) {
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  s.station.write("FBB/STATS/STATUS.BAT", "@ECHO OFF\r\nECHO SP EA4XYZ> EXTRA.PMI\r\nECHO /EX>> EXTRA.PMI\r\nREM 07\r\n");
  s.keepOutside();
  const LimitedResult r = s.run();
  s.expectCompleted(r);
  const std::vector<std::string> sent = messagesOf(s.station.readDos("FBB", "MAIL.IN"));
  ASSERT_EQ(sent.size(), 3u) << r.errors;
  EXPECT_EQ(sent[2], "SP EA4XYZ\r\n/EX\r\n");
  EXPECT_FALSE(s.station.exists("FBB/STATS/.corvelan/kept"));
  EXPECT_EQ(r.errors.find("kept from an earlier run"), std::string::npos) << r.errors;
}

TEST(Leftovers, ThatCannotBeMovedAsideStopTheRunBeforeItChangesAnything) {
  if (!testsupport::canDropCapabilities()) GTEST_SKIP() << "cannot take capabilities from the program";
  FaultStation s;
  s.quietStation(listOf(2), logOf(partners(2)));
  s.station.write("FBB/STATS/MAIL.IN", kOldMessage1);
  s.station.makeDirectory("FBB/STATS/.corvelan");
  const std::map<std::string, std::string> before = s.station.snapshot();
  const LimitedResult r = s.runWithDirectoryMode("FBB/STATS/.corvelan", 0555);
  s.expectFailure(r, "Path/File access error", "0001:0000");
  EXPECT_NE(r.errors.find("cannot be moved aside"), std::string::npos) << r.errors;
  EXPECT_EQ(s.station.snapshot(), before);
}

// Every file there was before a run is there after it with the same bytes:
// nothing deleted or changed, but in the stats directory when `statsToo`
// is false; the run may only have added files in the stats directory.
void expectNothingDeleted(const std::map<std::string, std::string>& before, const Station& station, bool statsToo) {
  const std::map<std::string, std::string> after = station.snapshot();
  for (const auto& [name, bytes] : before) {
    if (!statsToo && name.rfind("FBB/STATS/", 0) == 0) continue;
    const auto now = after.find(name);
    EXPECT_TRUE(now != after.end() && now->second == bytes) << name;
  }
  for (const auto& [name, bytes] : after) {
    EXPECT_TRUE(before.count(name) == 1 || name.rfind("FBB/STATS/", 0) == 0) << name;
  }
}

TEST(Whereabouts, NothingIsDeletedOutsideTheStatsDirectory) {
  struct Case {
    std::string what;
    std::string place;
    std::string named;  // in the cause on standard error
  };
  const Case cases[] = {
      {"CORVELAN_DRIVE_C a level too high", "0001:0011", "C:\\FBB ("},
      {"no stats directory", "0001:0012", "C:\\FBB\\STATS ("},
      {"started on another drive", "0001:0013", "the current directory is D:\\"},
      {"STATUS.BAT ends in C:\\FBB", "0001:0017", "the current directory is C:\\FBB ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultStation s;
    s.quietStation(listOf(2), logOf(partners(2)));
    // The sysop's files wherever the deletes could reach.
    for (const std::string dir : {"", "FBB/", "D/", "FBB/STATS/"}) {
      for (const std::string ext : {"A", "B", "C", "D", "E", "@"}) {
        s.station.write(dir + "SYSOP." + ext, "the sysop's own " + ext + "\r\n");
      }
      s.station.write(dir + "LOG.WRI", "last month's log\r\n");
      s.station.write(dir + "FBBLOG.1", "a log\r\n");
    }
    std::vector<std::string> env = {"COMSPEC=C:\\COMMAND.COM", "CORVELAN_DRIVE_D=" + s.station.path("D")};
    std::string start = s.station.root();
    if (c.what == "CORVELAN_DRIVE_C a level too high") {
      const std::string above = s.station.root().substr(0, s.station.root().rfind('/'));
      env = {"CORVELAN_DRIVE_C=" + above, "COMSPEC=C:\\C\\COMMAND.COM"};
    } else if (c.what == "no stats directory") {
      s.station.remove("FBB/STATS");
    } else if (c.what == "started on another drive") {
      start = s.station.path("D");
    } else {
      s.station.write("FBB/STATS/STATUS.BAT", "@ECHO OFF\r\nCD C:\\FBB\r\nREM 07\r\n");
    }
    const std::map<std::string, std::string> before = s.station.snapshot();
    std::vector<std::string> full = {"PATH=" + std::filesystem::absolute(testsupport::buildDirectory()).string() +
                                     ":/usr/bin:/bin"};
    if (env.front().rfind("CORVELAN_DRIVE_C=", 0) != 0) full.push_back("CORVELAN_DRIVE_C=" + s.station.root());
    full.insert(full.end(), env.begin(), env.end());
    const std::string program = std::filesystem::absolute(testsupport::buildDirectory() + "/corvelan").string();
    const LimitedResult r = testsupport::runLimited({program}, full, start, {});
    s.expectFailure(r, "Path not found", c.place);
    EXPECT_NE(r.errors.find(c.named), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("nothing is deleted"), std::string::npos) << r.errors;
    // Before STATUS.BAT nothing was deleted at all; after it, only the
    // stats directory's own files of stage 1 were.
    expectNothingDeleted(before, s.station, c.place != "0001:0017");
  }
}

}  // namespace
}  // namespace corvelan
