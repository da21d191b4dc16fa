// The drive state the interpreter reports to the run after a line (its
// current drive and each drive's directory), on files in memory: what the
// drive changes and CDs of the line, its batch files, FOR and IF leave.
#include <gtest/gtest.h>

#include "shell/console.h"
#include "shell/interpreter.h"
#include "testsupport/memory_filesystem.h"

namespace corvelan::shell {
namespace {

TEST(DriveState, WhatTheLineLeaves) {
  struct Case {
    std::string line;
    std::string state;
  };
  const Case cases[] = {
      {"REM", "C;C=FBB\\STATS;D="},
      {"D:", "D;C=FBB\\STATS;D="},
      {"CD D:\\OLD", "C;C=FBB\\STATS;D=OLD"},
      {"X:", "C;C=FBB\\STATS;D="},
      {"CD \\NONE", "C;C=FBB\\STATS;D="},
      {"GO", "D;C=FBB\\STATS;D=OLD"},  // a batch file's changes stay
      {"CALL GO", "D;C=FBB\\STATS;D=OLD"},
      {"FOR %X IN (\\FBB \\) DO CD %X", "C;C=;D="},
      {"IF EXIST \\FBB\\NUL CD ..", "C;C=FBB;D="},
      {"CD .. > NUL", "C;C=FBB;D="},
  };
  for (const Case& c : cases) {
    testsupport::MemoryFileSystem fs;
    fs.makeDirectory("/c/FBB/STATS");
    fs.makeDirectory("/d/old");
    fs.write("/c/FBB/STATS/GO.BAT", "@ECHO OFF\r\nD:\r\nCD OLD\r\n");
    dos::Drives drives = dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c", "CORVELAN_DRIVE_D=/d"}, "/c/FBB/STATS", fs);
    {
      Interpreter interpreter(fs, drives, {});
      ::testing::internal::CaptureStdout();
      interpreter.runLine(c.line);
      ::testing::internal::GetCapturedStdout();
    }
    takeOutcome();
    EXPECT_EQ(drives.stateText(), c.state) << c.line;
  }
}

}  // namespace
}  // namespace corvelan::shell
