// The file commands on files in memory: the drive state CD leaves, and
// what DEL, REN, TYPE, MD, RD and TRUENAME do to the tree.
#include "shell/filecommands.h"

#include <gtest/gtest.h>

#include "testsupport/command_unit.h"

namespace corvelan::shell {
namespace {

using testsupport::CommandUnit;

// CD changes the directory of the drive it names, never the current drive;
// a refusal leaves the state as it was. No file command sets the errorlevel.
TEST(FileCommands, CdChangesTheDirectoryOfItsDrive) {
  struct Case {
    std::string line;
    std::string state;  // afterwards
    std::string output;
  };
  const Case cases[] = {
      {"CD \\FBB", "C;C=FBB;D=", ""},
      {"CD D:\\OLD", "C;C=FBB\\STATS;D=OLD", ""},
      {"CD ..\\..", "C;C=;D=", ""},
      {"CD D:", "C;C=FBB\\STATS;D=", "D:\\\r\n"},
      {"CD \\NONE", "C;C=FBB\\STATS;D=", "Invalid directory\r\n"},
      {"CD A B", "C;C=FBB\\STATS;D=", "Too many parameters - B\r\n"},
  };
  for (const Case& c : cases) {
    CommandUnit unit;
    unit.fs.makeDirectory("/d/old");
    EXPECT_EQ(unit.run(changeDirectory, c.line), c.output) << c.line;
    EXPECT_EQ(unit.drives.stateText(), c.state) << c.line;
    EXPECT_EQ(unit.errorLevel, -1) << c.line;
  }
}

TEST(FileCommands, DeleteRenameMakeAndRemove) {
  CommandUnit unit;
  unit.fs.write("/c/FBB/STATS/a.log", "a");
  unit.fs.write("/c/FBB/STATS/B.LOG", "b");
  unit.fs.write("/c/FBB/STATS/KEEP.TXT", "k");
  // REN with a wildcard in both names, in the directory of the files.
  EXPECT_EQ(unit.run(renameFiles, "REN *.LOG *.OLD"), "");
  EXPECT_EQ(unit.fs.read("/c/FBB/STATS/a.old"), "a");
  EXPECT_EQ(unit.fs.read("/c/FBB/STATS/b.old"), "b");
  // REN onto a taken name refuses and keeps both.
  EXPECT_EQ(unit.run(renameFiles, "REN A.OLD KEEP.TXT"), "Duplicate file name or file not found\r\n");
  EXPECT_EQ(unit.outcome.failure, 75);
  // DEL of a pattern deletes only what it matches.
  EXPECT_EQ(unit.run(deleteFiles, "DEL *.OLD"), "");
  EXPECT_FALSE(unit.fs.exists("/c/FBB/STATS/a.old"));
  EXPECT_EQ(unit.fs.read("/c/FBB/STATS/KEEP.TXT"), "k");
  EXPECT_EQ(unit.run(deleteFiles, "DEL *.OLD"), "File not found\r\n");
  // MD, and RD: never the current directory of a drive.
  EXPECT_EQ(unit.run(makeDirectory, "MD D:\\NEW"), "");
  EXPECT_TRUE(unit.fs.exists("/d/new"));
  EXPECT_EQ(unit.run(removeDirectory, "RD \\FBB\\STATS"), "Attempt to remove current directory - C:\\FBB\\STATS\r\n");
  EXPECT_EQ(unit.run(removeDirectory, "RD D:\\NEW"), "");
  EXPECT_FALSE(unit.fs.exists("/d/new"));
  EXPECT_EQ(unit.errorLevel, -1);
}

TEST(FileCommands, TypeAndTruename) {
  CommandUnit unit;
  unit.fs.write("/c/FBB/STATS/NOTE.TXT", "text\r\n\x1a" "after");
  EXPECT_EQ(unit.run(typeFile, "TYPE note.txt"), "text\r\n");
  EXPECT_EQ(unit.run(typeFile, "TYPE NONE.TXT"), "File not found - NONE.TXT\r\n");
  EXPECT_EQ(unit.run(trueName, "TRUENAME ..\\*.TXT"), "C:\\FBB\\????????.TXT\r\n");
  EXPECT_EQ(unit.run(trueName, "TRUENAME D:X"), "D:\\X\r\n");
}

}  // namespace
}  // namespace corvelan::shell
