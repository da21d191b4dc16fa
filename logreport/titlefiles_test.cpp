// The report number and suffix written into STATUS.BAT and STATUS.2SA from
// the period: which lines take them, what stays as it was, and the file
// replaced whole or not at all.
#include "logreport/titlefiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/stop.h"
#include "testsupport/temp_directory.h"

namespace corvelan::logreport {
namespace {

using testsupport::readFile;
using testsupport::TempDirectory;
using testsupport::writeFile;

TEST(TitleFiles, ThreeConsecutivePeriodsNumberThemselves) {
  // November, December, January: the number follows the month, the suffix
  // the year of the period's last day.
  const struct {
    Period period;
    const char* number;
    const char* suffix;
  } periods[] = {
      {previousMonth(Date{2026, 12, 1}), "11", "26"},
      {previousMonth(Date{2027, 1, 1}), "12", "26"},
      {previousMonth(Date{2027, 2, 1}), "01", "27"},
      {Period{Date{2026, 12, 20}, Date{2027, 1, 10}}, "01", "27"},
  };
  for (const auto& p : periods) {
    EXPECT_EQ(titlePartOf(TitlePart::number, p.period), p.number);
    EXPECT_EQ(titlePartOf(TitlePart::suffix, p.period), p.suffix);
  }
}

TEST(TitleFiles, OnlyTheTwoDigitsChange) {
  struct Case {
    TitlePart part;
    std::string text;
    std::string expected;  // empty: refused
  };
  const Case cases[] = {
      {TitlePart::number, "@ECHO OFF\r\nREM Reporte 10\r\n", "@ECHO OFF\r\nREM Reporte 11\r\n"},
      {TitlePart::number, "REM Reporte 10", "REM Reporte 11"},              // no line end after it
      {TitlePart::number, "x\nREM 10\n", "x\nREM 11\n"},                    // LF ends stay LF
      {TitlePart::number, "REM 99\r\n", "REM 11\r\n"},
      {TitlePart::number, "11\r\n", "11\r\n"},                               // the number alone
      {TitlePart::number, "REM Reporte 7\r\n", ""},                          // one digit
      {TitlePart::number, "REM Reporte\r\n", ""},
      {TitlePart::number, "REM 10\r\n\r\n", ""},                             // an empty last line
      {TitlePart::number, "REM 10\r\n\x1A", ""},
      {TitlePart::number, "", ""},
      {TitlePart::suffix, "EA4ABC\r\nEA1DEF\r\n25\r\n", "EA4ABC\r\nEA1DEF\r\n11\r\n"},
      {TitlePart::suffix, "EA4ABC\r\n#\r\n", ""},                             // no suffix: left so
      {TitlePart::suffix, "EA4ABC\r\n925\r\n", ""},                           // three characters
      {TitlePart::suffix, "EA4ABC\r\nF6AB\r\n", ""},                          // a partner
      {TitlePart::suffix, "EA4ABC\r\n 5\r\n", ""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(withTitlePart(c.text, c.part, "11", error), c.expected) << c.text;
    EXPECT_EQ(error.empty(), !c.expected.empty()) << c.text << ": " << error;
  }
}

TEST(TitleFiles, FileReplacedWholeKeepingItsModeOrLeftAlone) {
  TempDirectory dir("titlefiles");
  const std::string batch = dir.path("STATUS.BAT");
  writeFile(batch, "@ECHO OFF\r\nREM Reporte 10\r\n");
  ::chmod(batch.c_str(), 0640);
  bool changed = false;
  std::string error;
  // The name as a DOS batch file writes it, whatever its case on the host.
  ASSERT_TRUE(writeTitlePart(dir.path("status.bat"), TitlePart::number, "11", changed, error)) << error;
  EXPECT_TRUE(changed);
  EXPECT_EQ(readFile(batch), "@ECHO OFF\r\nREM Reporte 11\r\n");
  struct stat st;
  ASSERT_EQ(::stat(batch.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  const ino_t inode = st.st_ino;

  // Set already: not rewritten.
  ASSERT_TRUE(writeTitlePart(batch, TitlePart::number, "11", changed, error));
  EXPECT_FALSE(changed);
  ASSERT_EQ(::stat(batch.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);

  // A link, a file without the number, a missing file: nothing changes, and
  // no temporary is left.
  ASSERT_EQ(::symlink(batch.c_str(), dir.path("LINK.BAT").c_str()), 0);
  EXPECT_FALSE(writeTitlePart(dir.path("LINK.BAT"), TitlePart::number, "12", changed, error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  writeFile(dir.path("STATUS.2SA"), "EA4ABC\r\n#\r\n");
  EXPECT_FALSE(writeTitlePart(dir.path("STATUS.2SA"), TitlePart::suffix, "26", changed, error));
  EXPECT_EQ(readFile(dir.path("STATUS.2SA")), "EA4ABC\r\n#\r\n");
  EXPECT_FALSE(writeTitlePart(dir.path("NONE.2SA"), TitlePart::suffix, "26", changed, error));
  EXPECT_EQ(readFile(batch), "@ECHO OFF\r\nREM Reporte 11\r\n");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 3u);  // STATUS.BAT, LINK.BAT, STATUS.2SA
}

// The names in a directory, sorted.
std::vector<std::string> namesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(directory)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// An edit of the sysop between the reading and the rename is never
// replaced: the file is read again and numbered as it then is; one that
// keeps changing is left as its writer left it after kTitleAttempts reads.
TEST(TitleFiles, AnEditWhileItIsRewrittenIsKept) {
  struct Case {
    int edits;  // made before the look at the file, one per attempt from the first
    bool set;
    std::string after;
  };
  const Case cases[] = {
      {0, true, "@ECHO OFF\r\nREM Reporte 11\r\n"},
      {1, true, "@ECHO OFF\r\nREM edit 1\r\nREM Reporte 11\r\n"},
      {kTitleAttempts - 1, true, "@ECHO OFF\r\nREM edit " + std::to_string(kTitleAttempts - 1) + "\r\nREM Reporte 11\r\n"},
      {kTitleAttempts, false, "@ECHO OFF\r\nREM edit " + std::to_string(kTitleAttempts) + "\r\nREM Reporte 10\r\n"},
      {kTitleAttempts + 5, false, "@ECHO OFF\r\nREM edit " + std::to_string(kTitleAttempts) + "\r\nREM Reporte 10\r\n"},
  };
  for (const Case& c : cases) {
    TempDirectory dir("titlefiles");
    const std::string batch = dir.path("STATUS.BAT");
    writeFile(batch, "@ECHO OFF\r\nREM Reporte 10\r\n");
    int looks = 0;
    const auto sysop = [&] {
      if (++looks > c.edits) return;
      // An editor that writes the file in place, as a sysop's does.
      writeFile(batch, "@ECHO OFF\r\nREM edit " + std::to_string(looks) + "\r\nREM Reporte 10\r\n");
    };
    bool changed = false;
    std::string error;
    EXPECT_EQ(writeTitlePart(batch, TitlePart::number, "11", changed, error, sysop), c.set) << c.edits << ": " << error;
    EXPECT_EQ(changed, c.set);
    EXPECT_EQ(looks, std::min(c.edits + 1, kTitleAttempts)) << c.edits;
    EXPECT_EQ(readFile(batch), c.after) << c.edits;
    EXPECT_EQ(error.find("changed by another writer") != std::string::npos, !c.set) << error;
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"STATUS.BAT"});
  }
}

// A stop (SIGTERM, SIGHUP) noted while the new file is written: no
// temporary stays, and the file is as it was.
TEST(TitleFiles, AStopLeavesNoTemporary) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    TempDirectory dir("titlefiles");
    const std::string batch = dir.path("STATUS.BAT");
    writeFile(batch, "@ECHO OFF\r\nREM Reporte 10\r\n");
    // In a child of its own: a noted stop stays noted for the process.
    const pid_t pid = fork();
    if (pid == 0) {
      catchStopSignals();
      bool changed = false;
      std::string error;
      const bool set = writeTitlePart(batch, TitlePart::number, "11", changed, error, [signal] { ::raise(signal); });
      _exit(!set && error.find("stopped by a signal") != std::string::npos ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal;
    EXPECT_EQ(readFile(batch), "@ECHO OFF\r\nREM Reporte 10\r\n");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"STATUS.BAT"});
  }
}

}  // namespace
}  // namespace corvelan::logreport
