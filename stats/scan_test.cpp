// The one-pass partner scan against the scan with a pass per partner: the
// same STATUS.SYS, the same write-outs, the same failure at the same place,
// the same texts, on stations made to meet every road of the scan.
#include <errno.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "stats/scan.h"
#include "stats/scansteps.h"
#include "testsupport/fake_filesystem.h"
#include "testsupport/memory_run.h"
#include "testsupport/temp_drive.h"

namespace corvelan {
namespace {

using testsupport::Fault;
using testsupport::FaultyFileSystem;
using testsupport::FsCall;
using testsupport::NoCommands;
using testsupport::TempDrive;

enum class LogFile { plain, missing, linkToRecords, hardLinkToRecords, listIsRecords };

struct ScanStation {
  std::string list;
  std::string log;
  LogFile logFile = LogFile::plain;
  std::vector<Fault> faults;
  ScanLimits limits;
};

struct ScanResult {
  std::string records;
  std::optional<RunFailure> failure;
  FailurePlace place;
  bool logLeftOpen = false;
  RunContext context;
  std::vector<std::size_t> writes;  // the sizes of the write-outs, in order
};

ScanStation station(std::string list, std::string log, LogFile logFile = LogFile::plain,
                    std::vector<Fault> faults = {}, ScanLimits limits = {}) {
  ScanStation s;
  s.list = std::move(list);
  s.log = std::move(log);
  s.logFile = logFile;
  s.faults = std::move(faults);
  s.limits = limits;
  return s;
}

ScanResult scanOf(const ScanStation& s, bool onePass) {
  TempDrive drive;
  drive.write("status.2sa", s.list);
  if (s.logFile == LogFile::listIsRecords) {
    EXPECT_EQ(symlink("status.2sa", drive.path("status.sys").c_str()), 0);
  } else if (s.logFile == LogFile::linkToRecords || s.logFile == LogFile::hardLinkToRecords) {
    // An older STATUS.SYS that LOG.T leads to.
    drive.write("status.sys", s.log);
    const std::string target = drive.path("status.sys");
    EXPECT_EQ(s.logFile == LogFile::linkToRecords ? symlink(target.c_str(), drive.path("log.t").c_str())
                                                   : link(target.c_str(), drive.path("log.t").c_str()),
              0);
  }
  if (s.logFile == LogFile::plain || s.logFile == LogFile::listIsRecords) drive.write("log.t", s.log);

  FaultyFileSystem fs;
  for (const Fault& f : s.faults) fs.inject(f);
  ChannelTable channels(fs, drive.drives());
  NoCommands commands;
  Run run{channels, commands};
  run.context.currentLine = "REM 07";  // the last line of STATUS.BAT
  ScanResult r;
  try {
    if (onePass) {
      scanPartners(run, s.limits);
    } else {
      scanPartnersPassPerPartner(run);
    }
  } catch (const RunError& e) {
    r.failure = e.failure();
  }
  r.place = run.place;
  r.logLeftOpen = channels.isOpen(3);
  r.context = run.context;
  // The end of the stage or of the run: every channel closed, bytes written out.
  for (;;) {
    try {
      channels.closeAllChannels();
      break;
    } catch (const RunError&) {
    }
  }
  r.records = drive.read("status.sys");
  r.writes = fs.writeSizes();
  return r;
}

std::string describe(const ScanResult& r) {
  std::string text = r.failure ? "failure " + std::to_string(r.failure->number) : std::string("no failure");
  text += " at " + std::to_string(r.place.high) + ":" + std::to_string(r.place.low);
  // After a failure every channel is closed; one that was read leaves no
  // trace, so only the stage's end shows whether LOG.T stays open.
  if (!r.failure) text += r.logLeftOpen ? ", LOG.T open" : "";
  text += "; current line [" + r.context.currentLine + "] callsign [" + r.context.stationCallsign + "] period [" +
          r.context.periodStart + "|" + r.context.periodEnd + "] suffix [" + r.context.reportSuffix + "]";
  text += "; " + std::to_string(r.writes.size()) + " write-outs; STATUS.SYS:\n" + r.records;
  return text;
}

// Both scans on the station; the one-pass result, after checking that the
// two are the same.
ScanResult expectSameScan(const ScanStation& s, const std::string& label) {
  const ScanResult reference = scanOf(s, false);
  const ScanResult onePass = scanOf(s, true);
  EXPECT_EQ(describe(onePass), describe(reference)) << label;
  return onePass;
}

// A LOG.T line with the name from column 3 and the figures at their columns.
std::string logLine(const std::string& name, const std::string& messages, const std::string& bytes,
                    const std::string& rate) {
  std::string line = "  " + name;
  const auto put = [&](std::size_t column, const std::string& text) {
    if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
    line.replace(column - 1, text.size(), text);
  };
  put(16, messages);
  put(26, bytes);
  put(40, "1");
  put(50, "10");
  put(63, rate);
  return line;
}

std::string header(const std::string& callsign) {
  return "FORWARDING\r\n" + std::string(25, ' ') + callsign + "\r\n\r\n\r\n\r\n" + std::string(39, ' ') +
         "01/12    31/12\r\n";
}

const std::string kLongLine(33000, 'x');

TEST(OnePassScan, MeetsTheCasesOfThePassPerPartner) {
  const std::string log = header("EA4BBS") + logLine("F6A", "1", "10", "5") + "\r\n" +
                          logLine("222", "2", "20", "6") + "\r\n" + "xx222\r\n" + logLine("EA4ABC", "3", "30", "7") +
                          "\r\n" + logLine("222XY", "4", "40", "8") + "\r\n" + "ab222\r" + logLine("EA4ABC", "9", "90", "9") +
                          "\r\n" + logLine(" EA1DEF", "5", "50", "1") + "\r\n";
  const std::string overflowing = header("EA4BBS") + logLine("EA4ABC", "1", "10", "1") + "\r\n" +
                                  logLine("EA1DEF", "1E999", "1", "1") + "\r\n";
  struct Case {
    const char* label;
    ScanStation station;
  };
  ScanLimits two;
  two.listLines = 2;
  ScanLimits noRepeats;
  noRepeats.repeatLines = 0;
  std::string manyPartners;
  for (int i = 0; i < 40; ++i) manyPartners += "EA4ABC\r\nF6A\r\n";
  const Case cases[] = {
      {"spent key 222, prefixes, duplicates, a leading blank, empty lines",
       station("F6A\r\nEA4AB\r\n\r\nEA4ABC\r\n EA1DEF\r\nEA4ABC\r\n222\r\nEA1DEF\r\n94\r\n", log)},
      {"a figure that stops the run", station("EA4ABC\r\nF6A\r\nEA1DEF\r\nEA4ABC\r\n", overflowing)},
      {"a list line that cannot be read", station("EA4ABC\r\nF6A\r\n" + kLongLine + "\r\nEA4ABC\r\n", log)},
      {"LOG.T missing", station("\r\n\r\nEA4ABC\r\n" + kLongLine + "\r\n", log, LogFile::missing)},
      {"LOG.T with as many lines as bytes", station("F6A\r\nEA4ABC\r\n#\r\n", "\r\r\r\r\r\r\r")},
      {"LOG.T of one character that matches", station("\r\nE\r\nE\r\n", "E")},
      {"LOG.T empty", station("EA4ABC\r\n94\r\n", "")},
      {"a LOG.T line that cannot be read",
       station("F6A\r\nEA4ABC\r\nEA1DEF\r\n", header("EA4BBS") + logLine("F6A", "1", "1", "1") + "\r\n222\r\n" + kLongLine)},
      {"no partner line", station("\r\n\r\n", log)},
      {"an empty list", station("", log)},
      {"a list with as many lines as bytes", station("\r\r\r", log)},
      {"parts of two lines", station("F6A\r\nEA4AB\r\n\r\nEA4ABC\r\n222\r\n" + kLongLine, log, LogFile::plain, {}, two)},
      {"more 222 lines than kept", station("F6A\r\nEA4ABC\r\n222\r\n", log, LogFile::plain, {}, noRepeats)},
      {"LOG.T a link to STATUS.SYS", station(manyPartners, log + log, LogFile::linkToRecords)},
      {"LOG.T a hard link to STATUS.SYS", station(manyPartners, log + log, LogFile::hardLinkToRecords)},
      {"the list a link to STATUS.SYS", station(manyPartners, log, LogFile::listIsRecords)},
      {"a disk that fills while STATUS.SYS is written",
       station(manyPartners, log, LogFile::plain, {Fault::shortWrite(100).on("status.sys").afterCalls(3)})},
      {"a disk that fills at the last write-out",
       station(manyPartners, log, LogFile::plain, {Fault::refusing(FsCall::write, ENOSPC).on("status.sys").afterCalls(7)})},
      {"LOG.T that cannot be closed",
       station("F6A\r\nEA4ABC\r\n", log, LogFile::plain, {Fault::refusing(FsCall::close, EIO).on("log.t")})},
      {"LOG.T whose size cannot be read",
       station("F6A\r\nEA4ABC\r\n", log, LogFile::plain, {Fault::refusing(FsCall::seek, EIO).on("log.t")})},
      {"a refused read of the list",
       station(manyPartners, log, LogFile::plain, {Fault::refusing(FsCall::read, EIO).on("status.2sa").afterCalls(1)})},
  };
  for (const Case& c : cases) expectSameScan(c.station, c.label);

  // What the first station gives: F6A once, then every later line with 222
  // in columns 3-5; EA4AB and EA4ABC from EA4ABC's first line, each then the
  // 5-character line ab222; a 3-character partner 222 from its own line on.
  const ScanResult r = scanOf(cases[0].station, true);
  const auto names = [](const std::string& records) {
    std::string out;
    for (std::size_t at = 0; at < records.size() && records.find("\r\n", at) != std::string::npos;
         at = records.find("\r\n", at) + 2) {
      out += records.substr(at, records.find(' ', at + 1) - at) + ",";
    }
    return out;
  };
  EXPECT_EQ(names(r.records),
            "F6A,222,222,222,222,EA4AB,222,EA4ABC,222, EA1DEF,EA4ABC,222,222,222,222,222,");
  EXPECT_EQ(r.context.stationCallsign, "EA4BBS");
  EXPECT_EQ(r.context.periodStart, "01/12");
  EXPECT_EQ(r.context.reportSuffix, "94");
}

// A line whose every column tells its number: column c holds the digit c
// mod 10 (or the letter c of kLetters), so a range taken one column too
// early or too late reads other characters.
std::string digitRuler(std::size_t length) {
  std::string line;
  for (std::size_t c = 1; c <= length; ++c) line += static_cast<char>('0' + c % 10);
  return line;
}
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

TEST(PartnerScan, FiguresAndHeaderTextsAtTheirColumns) {
  // Messages: columns 16-20 and 40-44; bytes: 26-32 and 50-56; rate: 63-67.
  const PartnerRecord r = scan::recordOf(digitRuler(80), "EA4ABC");
  EXPECT_EQ(r.messages, 67890 + 1234);
  EXPECT_EQ(r.bytes, 6789012 + 123456);
  EXPECT_EQ(r.rate, 34567);

  // The callsign: columns 26-33 of line 2; the period: columns 40-44 and
  // 49-53 of line 6.
  const std::string letters(kLetters);
  const ScanResult s = expectSameScan(
      station("EA4ABC\r\n#\r\n", "title\r\n" + letters + "\r\n\r\n\r\n\r\n" + letters + "\r\n  EA4ABC\r\n"), "ruler");
  EXPECT_EQ(s.context.stationCallsign, "zABCDEFG");
  EXPECT_EQ(s.context.periodStart, "NOPQR");
  EXPECT_EQ(s.context.periodEnd, "WXYZ0");
}

TEST(PartnerScan, WindowFromColumnThreeAtItsBounds) {
  struct Case {
    const char* partner;
    const char* line;
    bool found;
  };
  const Case cases[] = {
      {"EA4ABC", "  EA4ABC", true},     // ends where the window ends
      {"EA4ABC", "  EA4AB", false},     // one column short
      {"EA4ABC", "  EA4ABCD", true},    // only as many columns as the partner has
      {"EA4ABC", " EA4ABC", false},     // from column 2
      {"EA4ABC", "   EA4ABC", false},   // from column 4
      {"EA4ABC", "  ea4abc", false},    // case counts
      {"E", "  E", true},               // a partner of one character
      {"E", "  EA4ABC", true},
      {"E", "  ", false},
      {"EA", "  E", false},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.partner) + " in [" + c.line + "]";
    const ScanResult r = expectSameScan(station(std::string(c.partner) + "\r\n#\r\n", header("EA4BBS") + c.line + "\r\n"), label);
    EXPECT_EQ(r.records.rfind(c.partner, 0) == 0, c.found) << label;
  }
}

TEST(PartnerScan, SpentKeyTakesOnlyLinesOfItsLength) {
  // After its first line a partner records every later line whose window
  // is "222": a partner of 3 characters any line with 222 in columns 3-5,
  // a longer one only a line of exactly 5 characters.
  struct Case {
    const char* partner;
    const char* line;
    bool recorded;
  };
  const Case cases[] = {
      {"F6A", "xx222", true},  {"F6A", "xx2223", true},  {"F6A", "xx22", false},
      {"F6AB", "xx222", true}, {"F6AB", "xx2223", false}, {"F6AB", "xx222 ", false},
      {"EA4ABC", "xx222", true}, {"EA4ABC", "x222", false},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.partner) + " then [" + c.line + "]";
    const std::string log = header("EA4BBS") + logLine(c.partner, "1", "10", "5") + "\r\n" + c.line + "\r\n";
    const ScanResult r = expectSameScan(station(std::string(c.partner) + "\r\n#\r\n", log), label);
    EXPECT_EQ(r.records.find("\r\n222 ") != std::string::npos, c.recorded) << label << ":\n" << r.records;
  }
}

// Random stations: lists of names that are prefixes and copies of one
// another, LOG.T lines that match them, "222" lines, figures that fail,
// lines too long to read, every line-end style, files that cannot be read
// or written.
class RandomStation {
 public:
  explicit RandomStation(unsigned seed) : random_(seed) {}

  ScanStation next() {
    ScanStation s;
    const int partners = pick(0, 30);
    for (int i = 0; i < partners; ++i) s.list += (chance(10) ? std::string() : name()) + lineEnd();
    if (chance(10)) s.list += kLongLine + lineEnd();
    if (chance(5)) s.list = std::string(static_cast<std::size_t>(pick(0, 4)), '\r');
    if (chance(20)) s.list += "\x1A" + name();
    if (chance(4)) s.list += s.list + s.list + s.list;  // enough records for several write-outs

    if (!chance(15)) s.log = header(chance(5) ? "" : name());
    const int lines = pick(0, 40);
    for (int i = 0; i < lines; ++i) s.log += logBody() + lineEnd();
    if (chance(8)) s.log += kLongLine + lineEnd() + logBody();
    if (chance(5)) s.log = std::string(static_cast<std::size_t>(pick(0, 8)), '\r') + (chance(2) ? name() : "");

    const int file = pick(0, 30);
    s.logFile = file == 0   ? LogFile::missing
                : file == 1 ? LogFile::linkToRecords
                : file == 2 ? LogFile::hardLinkToRecords
                : file == 3 ? LogFile::listIsRecords
                            : LogFile::plain;
    if (chance(6)) s.faults.push_back(Fault::shortWrite(pick(0, 511)).on("status.sys").afterCalls(pick(0, 4)));
    if (chance(12)) s.faults.push_back(Fault::refusing(FsCall::write, ENOSPC).on("status.sys").afterCalls(pick(0, 4)));
    // A LOG.T that cannot be read from some block on (a fault that counts
    // calls falls in the first pass over it).
    const int blocks = static_cast<int>(s.log.size() / 512);
    if (blocks > 0 && chance(6)) {
      s.faults.push_back(Fault::refusing(FsCall::read, EIO).on("log.t").afterCalls(pick(0, blocks - 1)).forCalls(-1));
    }
    if (chance(12)) s.faults.push_back(Fault::refusing(FsCall::read, EIO).on("status.2sa").afterCalls(pick(0, 2)));
    if (chance(20)) s.faults.push_back(Fault::refusing(FsCall::openForReading, EACCES).on("log.t"));
    if (chance(20)) s.faults.push_back(Fault::refusing(FsCall::close, EIO).on("log.t"));
    if (chance(4)) s.limits.listLines = static_cast<std::size_t>(pick(1, 4));
    // Reading LOG.T again for "222" lines meets a fault that counts calls
    // anew.
    const bool logFault =
        std::any_of(s.faults.begin(), s.faults.end(), [](const Fault& f) { return f.pathEnding == "log.t"; });
    if (!logFault && chance(4)) s.limits.repeatLines = static_cast<std::size_t>(pick(0, 3));
    return s;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(int oneIn) { return pick(1, oneIn) == 1; }

  std::string name() {
    static const char* const kNames[] = {"EA4ABC", "EA4AB", "EA4ABCD", "222", "22", "2", "F6A", " EA4ABC",
                                         "EA1DEF", "#",     "94",      "E",   " ", "22222", "222 ", "EA4ABC-1"};
    if (!chance(4)) return kNames[pick(0, 15)];
    std::string s;
    const int length = pick(1, 7);
    for (int i = 0; i < length; ++i) s += "EA42B "[pick(0, 5)];
    return s;
  }

  std::string figure() {
    switch (pick(0, 12)) {
      case 0:
        return "";
      case 1:
        return "1E999";
      case 2:
        return "1 2";
      default:
        return std::to_string(pick(0, 99999));
    }
  }

  std::string logBody() {
    switch (pick(0, 9)) {
      case 0:
        return "xx222";
      case 1:
        return "xx222" + figure();
      case 2:
        return std::string(static_cast<std::size_t>(pick(0, 4)), 'y');
      case 3:
        return "  " + name();
      default:
        return logLine(name(), figure(), figure(), figure());
    }
  }

  std::string lineEnd() {
    switch (pick(0, 9)) {
      case 0:
        return "\r";
      case 1:
        return "\n\r\n";
      case 2:
        return std::string("\0\r\n", 3);
      default:
        return "\r\n";
    }
  }

  std::mt19937 random_;
};

TEST(OnePassScan, SameAsAPassPerPartnerOnRandomStations) {
  const char* seed = std::getenv("SCAN_SEED");
  RandomStation stations(seed ? static_cast<unsigned>(std::atoi(seed)) : 13);
  const char* count = std::getenv("SCAN_COUNT");
  for (int i = 0; i < (count ? std::atoi(count) : 1500); ++i) {
    expectSameScan(stations.next(), "station " + std::to_string(i));
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace corvelan
