// SET, PATH and PROMPT on the DOS environment of their context.
#include "shell/environmentcommands.h"

#include <gtest/gtest.h>

#include "testsupport/command_unit.h"

namespace corvelan::shell {
namespace {

using testsupport::CommandUnit;

TEST(EnvironmentCommands, SetPathAndPrompt) {
  // The host's PATH is a setting taken at start, never the DOS PATH.
  CommandUnit unit({"PATH=/usr/bin", "STATION=EA4BBS"});
  EXPECT_EQ(unit.settings.hostSearchPath, "/usr/bin");
  EXPECT_EQ(unit.run(path, "PATH"), "No Path\r\n");
  EXPECT_EQ(unit.run(path, "PATH c:\\tools;C:\\FBB"), "");
  EXPECT_EQ(unit.run(path, "PATH"), "PATH=C:\\TOOLS;C:\\FBB\r\n");
  EXPECT_EQ(unit.run(setVariable, "set logs=C:\\FBB\\LOG"), "");
  EXPECT_EQ(unit.run(setVariable, "SET STATION="), "");
  EXPECT_EQ(unit.run(setPrompt, "PROMPT $P$G "), "");
  EXPECT_EQ(unit.environment, (std::vector<std::string>{"PATH=C:\\TOOLS;C:\\FBB", "LOGS=C:\\FBB\\LOG", "PROMPT=$P$G"}));
  EXPECT_EQ(unit.run(setVariable, "SET"), "PATH=C:\\TOOLS;C:\\FBB\r\nLOGS=C:\\FBB\\LOG\r\nPROMPT=$P$G\r\n");
  EXPECT_EQ(unit.run(path, "PATH ;"), "");
  EXPECT_EQ(unit.run(path, "PATH"), "No Path\r\n");
  EXPECT_EQ(unit.run(setVariable, "SET X"), "Syntax error\r\n");
  EXPECT_EQ(unit.settings.hostSearchPath, "/usr/bin");
  EXPECT_EQ(unit.errorLevel, -1);
}

}  // namespace
}  // namespace corvelan::shell
