// DIR on files in memory: the switches of the line over DIRCMD's, the
// order and the attributes asked for, the lines of each directory.
#include "shell/dir.h"

#include <gtest/gtest.h>

#include "testsupport/command_unit.h"

namespace corvelan::shell {
namespace {

using testsupport::CommandUnit;

TEST(Dir, BareWideAndSorted) {
  struct Case {
    std::vector<std::string> environment;
    std::string line;
    std::string output;
  };
  const Case cases[] = {
      {{}, "DIR /B", "A.TXT\r\nBIG.LOG\r\nSUB\r\n"},
      {{}, "DIR /B /O:-N", "SUB\r\nBIG.LOG\r\nA.TXT\r\n"},
      {{}, "DIR /B /OS /A-D", "A.TXT\r\nBIG.LOG\r\n"},
      {{}, "DIR /B /AD /L", "sub\r\n"},
      {{}, "DIR *.LOG/B", "BIG.LOG\r\n"},
      {{}, "DIR /B /S *.TXT", "C:\\FBB\\STATS\\A.TXT\r\nC:\\FBB\\STATS\\SUB\\IN.TXT\r\n"},
      // DIRCMD first, the line's own switches after it.
      {{"DIRCMD=/B /O-N"}, "DIR /-B /W /ON", ""},
      {{"DIRCMD=/B /O-N"}, "DIR", "SUB\r\nBIG.LOG\r\nA.TXT\r\n"},
      {{}, "DIR /Z", "Invalid switch - /Z\r\n"},
      {{}, "DIR /B NONE.*", "File not found\r\n"},
  };
  for (const Case& c : cases) {
    CommandUnit unit(c.environment);
    unit.fs.write("/c/FBB/STATS/A.TXT", "a");
    unit.fs.write("/c/FBB/STATS/BIG.LOG", std::string(1000, 'x'));
    unit.fs.write("/c/FBB/STATS/SUB/IN.TXT", "in");
    const std::string output = unit.run(listDirectory, c.line);
    if (c.output.empty()) {
      // The wide listing: the head, five names a line, the counts.
      EXPECT_NE(output.find(" Directory of C:\\FBB\\STATS\r\n"), std::string::npos) << output;
      EXPECT_NE(output.find("[.]             [..]            A.TXT           BIG.LOG         [SUB]\r\n"),
                std::string::npos)
          << output;
      EXPECT_NE(output.find("        5 file(s)          1,001 bytes\r\n"), std::string::npos) << output;
    } else {
      EXPECT_EQ(output, c.output) << c.line;
    }
    EXPECT_EQ(unit.errorLevel, -1) << c.line;
  }
}

}  // namespace
}  // namespace corvelan::shell
