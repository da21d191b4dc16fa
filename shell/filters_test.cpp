// FIND, SORT and MORE on files in memory.
#include "shell/filters.h"

#include <gtest/gtest.h>

#include "testsupport/command_unit.h"

namespace corvelan::shell {
namespace {

using testsupport::CommandUnit;

// Each row is one command line, run on the same two files and judged by its exact output and the
// errorlevel it leaves.
TEST(Filters, OnTheFilesNamed) {
  struct Case {
    std::string line;
    std::string output;
    int errorLevel;  // -1: left as it was
  };
  const Case cases[] = {
      {"FIND \"EA4\" *.LOG", "\r\n---------- A.LOG\r\nEA4ABC 1\r\n\r\n---------- B.LOG\r\n", 0},
      {"FIND /C /I \"ea4\" A.LOG B.LOG", "\r\n---------- A.LOG: 2\r\n\r\n---------- B.LOG: 0\r\n", 0},
      {"FIND /V/N \"EA4\" A.LOG", "\r\n---------- A.LOG\r\n[2]ea4xyz 2\r\n[3]EB1ZZZ 3\r\n", 0},
      {"FIND \"zz\" B.LOG", "\r\n---------- B.LOG\r\n", 1},
      {"FIND /X \"a\" A.LOG", "FIND: Invalid switch\r\n", 2},
      {"FIND \"a\" NONE.LOG", "File not found - NONE.LOG\r\n", 2},
      {"SORT /R A.LOG", "EB1ZZZ 3\r\nea4xyz 2\r\nEA4ABC 1\r\n", -1},
      {"SORT /+8 A.LOG", "EA4ABC 1\r\nea4xyz 2\r\nEB1ZZZ 3\r\n", -1},
      {"SORT /+0 A.LOG", "Invalid switch - /+0\r\n", -1},
      {"MORE B.LOG", "nothing\r\n", -1},
      {"MORE A.LOG B.LOG", "Too many parameters - B.LOG\r\n", -1},
  };
  for (const Case& c : cases) {
    // A new unit for each row: the 2 of a refused FIND would otherwise still stand where a SORT
    // row expects -1.
    CommandUnit unit;
    // The 0x1A ends the text, so FIND /C /I "ea4" counts 2 lines and not 3. The literal is split
    // there because "\x1aEA4" would read on as one hex escape. The bare LF after "ea4xyz 2" comes
    // out as CR LF.
    unit.fs.write("/c/FBB/STATS/A.LOG", "EA4ABC 1\r\nea4xyz 2\nEB1ZZZ 3\r\n\x1a" "EA4 after the end\r\n");
    unit.fs.write("/c/FBB/STATS/B.LOG", "nothing");
    const std::string word = c.line.substr(0, c.line.find(' '));
    // A first word other than FIND or SORT falls to showMore, "FIND/V" without a blank included.
    const Command command = word == "FIND" ? findText : word == "SORT" ? sortLines : showMore;
    EXPECT_EQ(unit.run(command, c.line), c.output) << c.line;
    EXPECT_EQ(unit.errorLevel, c.errorLevel) << c.line;
  }
}

}  // namespace
}  // namespace corvelan::shell
