// Finding the weekly logs named by the arguments, and reading them whole.
#include "logreport/logfiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testsupport/temp_directory.h"

namespace corvelan::logreport {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary directory of its own. names() runs collectLogFiles and keeps the
// bare file names in the order returned.
class LogFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = directory_.path();
  }
  // Binary mode keeps CR and LF as given, and the parent directories are made first.
  void write(const std::string& name, const std::string& bytes) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::vector<std::string> names(const std::vector<std::string>& arguments, std::vector<std::string>* notes = nullptr) {
    std::vector<std::string> n;
    std::vector<std::string> out;
    for (const LogFile& f : collectLogFiles(arguments, n)) out.push_back(fs::path(f.path).filename().string());
    // The caller's notes are replaced, not added to, so one vector can serve several calls.
    if (notes != nullptr) *notes = n;
    return out;
  }
  testsupport::TempDirectory directory_{"corvelan-logfiles"};
  fs::path dir_;
};

TEST_F(LogFiles, DirectoriesPatternsAndNamesInAnyCase) {
  // The last three are no weekly logs: two lack the stem, and "fbblog26.51.old" is too long.
  for (const char* name : {"fbblog26.51", "FBBLOG26.52", "fbblog27.00", "fbblog25.53", "LOG.T", "STATUS.BAT",
                           "fbblog26.51.old"}) {
    write(name, "");
  }
  fs::create_directory(dir_ / "fbblog26.50");  // a directory is no log file
  // Sorted by year before week, so 25.53 precedes 26.51, and each name keeps its spelling on disk.
  const std::vector<std::string> chronological = {"fbblog25.53", "fbblog26.51", "FBBLOG26.52", "fbblog27.00"};
  EXPECT_EQ(names({dir_.string()}), chronological);
  EXPECT_EQ(names({path("FBBLOG*.*")}), chronological);
  // Both patterns match 26.51 and 26.52, yet each comes out once; 27.00 matches neither.
  EXPECT_EQ(names({path("fbblog26.*"), path("*.5?")}), (std::vector<std::string>{"fbblog25.53", "fbblog26.51", "FBBLOG26.52"}));
  // Given twice, read once.
  EXPECT_EQ(names({path("FBBLOG26.51"), dir_.string(), path("fbblog26.51")}), chronological);
  EXPECT_EQ(names({path("FBBLOG26.52")}), (std::vector<std::string>{"FBBLOG26.52"}));

  std::vector<std::string> notes;
  EXPECT_TRUE(names({path("X*.*")}, &notes).empty());
  EXPECT_EQ(notes, (std::vector<std::string>{path("X*.*") + ": no log file matches"}));
  fs::create_directory(dir_ / "empty");
  EXPECT_TRUE(names({path("empty")}, &notes).empty());
  EXPECT_EQ(notes, (std::vector<std::string>{path("empty") + ": no fbblogYY.WW file in this directory"}));
}

TEST_F(LogFiles, ArgumentsThatCannotBeUsed) {
  write("LOG.T", "");
  std::vector<std::string> notes;
  // Three ways to fail: a file whose name gives no year, a plain name not in its directory, and a
  // directory that does not exist.
  EXPECT_THROW(collectLogFiles({path("LOG.T")}, notes), InputError);
  EXPECT_THROW(collectLogFiles({path("fbblog26.51")}, notes), InputError);
  EXPECT_THROW(collectLogFiles({path("missing/FBBLOG26.51")}, notes), InputError);
  try {
    collectLogFiles({path("LOG.T")}, notes);
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()), path("LOG.T") + ": not a weekly log file (fbblogYY.WW), so its lines have no year");
  }
}

TEST_F(LogFiles, ReadsEveryLineWhateverItsEnd) {
  // CR LF, bare LF, a CR inside a line, a last line without line end, and a
  // line across the reading blocks.
  std::string bytes = "122310000002CA EA1BBS-0\r\n122310000102MF 1 V:EA1BBS [5]\n";
  bytes += "122310000202MF 2 V:EA1BBS [7]\r\n";
  // Longer than the 64 KiB read buffer, so this line has to be put together from more than one
  // block.
  bytes += std::string(70000, 'x') + "\r\n";
  bytes += "1223100003\r02MF 3 V:EA1BBS [1]\r\n";
  // The only readable line at second 4, so the 4 seconds expected below show that a last line
  // without line end is read.
  bytes += "122310000402XB";
  write("fbblog26.51", bytes);
  // The lines carry no year; December in week 51 of 2026 falls in 2026, inside this period.
  ForwardingTally tally(Period{{2026, 12, 1}, {2026, 12, 31}});
  readLogFile(LogFile{path("fbblog26.51"), LogFileName{2026, 51}}, tally);
  tally.endOfLogs();
  ASSERT_EQ(tally.partners().size(), 1u);
  const PartnerFigures p = tally.partners()[0];
  // Messages 1 and 2 count, with 5 + 7 = 12 bytes. The line of x's and the one with a CR among its
  // digits are the two skipped, so message 3 is missing from the sums.
  EXPECT_EQ(p.messagesSent, 2);
  EXPECT_EQ(p.bytesSent, 12);
  EXPECT_EQ(p.seconds, 4);
  EXPECT_EQ(tally.linesSkipped(), 2);
}

}  // namespace
}  // namespace corvelan::logreport
