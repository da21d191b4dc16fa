// MOVE, XCOPY and DELTREE on files in memory: the trees they leave and the
// errorlevel each sets through its context.
#include "shell/treecommands.h"

#include <gtest/gtest.h>

#include "testsupport/command_unit.h"

namespace corvelan::shell {
namespace {

using testsupport::CommandUnit;

TEST(TreeCommands, XcopyCopiesTheTreeAndSetsTheErrorlevel) {
  CommandUnit unit;
  unit.fs.write("/c/FBB/STATS/A.TXT", "a");
  unit.fs.write("/c/FBB/STATS/SUB/DEEP/B.TXT", "b");
  unit.fs.makeDirectory("/c/FBB/STATS/EMPTY");
  EXPECT_EQ(unit.run(copyTree, "XCOPY *.TXT D:\\BAK\\ /S"),
            "Reading source file(s)...\r\nA.TXT\r\nSUB\\DEEP\\B.TXT\r\n        2 File(s) copied\r\n");
  EXPECT_EQ(unit.errorLevel, 0);
  EXPECT_EQ(unit.fs.read("/d/bak/a.txt"), "a");
  EXPECT_EQ(unit.fs.read("/d/bak/sub/deep/b.txt"), "b");
  EXPECT_FALSE(unit.fs.exists("/d/bak/empty"));  // no file: made only with /E
  EXPECT_EQ(unit.run(copyTree, "XCOPY NONE.TXT D:\\BAK\\"),
            "Reading source file(s)...\r\nFile not found - NONE.TXT\r\n        0 File(s) copied\r\n");
  EXPECT_EQ(unit.errorLevel, 1);
  EXPECT_EQ(unit.run(copyTree, "XCOPY A.TXT D:\\ /Q"), "Invalid switch - /Q\r\n");
  EXPECT_EQ(unit.errorLevel, 4);
}

TEST(TreeCommands, MoveAndDeltree) {
  CommandUnit unit;
  unit.fs.write("/c/FBB/STATS/A.TXT", "a");
  unit.fs.write("/c/FBB/STATS/OLD/X/.hidden", "h");
  unit.fs.makeDirectory("/d/to");
  EXPECT_EQ(unit.run(moveFiles, "MOVE A.TXT,NONE.TXT D:\\TO"),
            "File not found - NONE.TXT\r\nc:\\fbb\\stats\\a.txt => d:\\to\\a.txt [ok]\r\n");
  EXPECT_EQ(unit.errorLevel, 1);
  EXPECT_EQ(unit.fs.read("/d/to/a.txt"), "a");
  EXPECT_EQ(unit.run(moveFiles, "MOVE D:\\TO\\A.TXT B.TXT"), "d:\\to\\a.txt => c:\\fbb\\stats\\b.txt [ok]\r\n");
  EXPECT_EQ(unit.errorLevel, 0);
  // DELTREE removes what no DOS name sees too, and sets the errorlevel to 0.
  unit.errorLevel = 9;
  EXPECT_EQ(unit.run(deleteTree, "DELTREE /Y OLD"), "Deleting OLD...\r\n");
  EXPECT_FALSE(unit.fs.exists("/c/FBB/STATS/OLD"));
  EXPECT_EQ(unit.errorLevel, 0);
  EXPECT_EQ(unit.run(deleteTree, "DELTREE /Y ..\\STATS"), "Attempt to remove current directory - C:\\FBB\\STATS\r\n");
  EXPECT_TRUE(unit.fs.exists("/c/FBB/STATS/b.txt"));
}

}  // namespace
}  // namespace corvelan::shell
