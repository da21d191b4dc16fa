// The console commands on their context: BREAK and VERIFY kept for the
// line, VOL of each drive, CHCP, VER, CHOICE's default and its errorlevel.
#include "shell/consolecommands.h"

#include <gtest/gtest.h>

#include "base/version.h"
#include "testsupport/command_unit.h"

namespace corvelan::shell {
namespace {

using testsupport::CommandUnit;

TEST(ConsoleCommands, SettingsOfTheLine) {
  CommandUnit unit;
  EXPECT_EQ(unit.run(breakSetting, "BREAK ON"), "");
  EXPECT_TRUE(unit.machine.breakOn);
  EXPECT_EQ(unit.run(breakSetting, "BREAK"), "BREAK is on\r\n");
  EXPECT_EQ(unit.run(verifySetting, "VERIFY"), "VERIFY is off\r\n");
  EXPECT_EQ(unit.run(verifySetting, "VERIFY MAYBE"), "Must specify ON or OFF\r\n");
  EXPECT_FALSE(unit.machine.verifyOn);
  EXPECT_EQ(unit.run(volume, "VOL D:"), "\r\n Volume in drive D has no label\r\n");
  EXPECT_EQ(unit.run(volume, "VOL Q:"), "Invalid drive specification\r\n");
  EXPECT_EQ(unit.run(codePage, "CHCP 850"), "Invalid code page\r\n");
  EXPECT_EQ(unit.run(showVersion, "VER"), "\r\ncorvelan-command Version " + std::string(kVersion) + "\r\n\r\n");
  EXPECT_EQ(unit.errorLevel, -1);
}

// Off a terminal with nothing to read (the test's standard input may be
// anything, so /T's default with no wait is not asked for here): the
// switches' refusals and their errorlevel 255.
TEST(ConsoleCommands, ChoiceRefusesWrongSwitches) {
  struct Case {
    std::string line;
    std::string output;
  };
  const Case cases[] = {
      {"CHOICE /C", "CHOICE: invalid choice switch syntax. Expected form: /C[:]choices\r\n"},
      {"CHOICE /T:X,5", "CHOICE: Timeout default not in specified (or default) choices.\r\n"},
      {"CHOICE /T:Y,123", "CHOICE: Incorrect timeout syntax.  Expected form Tc,nn or T:c,nn\r\n"},
      {"CHOICE /C:AB /Q text", "CHOICE: invalid switch - /Q\r\n"},
  };
  for (const Case& c : cases) {
    CommandUnit unit;
    EXPECT_EQ(unit.run(choose, c.line), c.output) << c.line;
    EXPECT_EQ(unit.errorLevel, 255) << c.line;
  }
}

}  // namespace
}  // namespace corvelan::shell
