/*
 * Checks how a command line becomes the tail for the interpreter, up to its length limit, and how
 * the interpreter's name is picked from environment entries.
 */
#include "run/command.h"

#include <gtest/gtest.h>

#include "base/failure.h"

namespace corvelan {
namespace {

TEST(CommandTail, SlashCBlankAndTheLineUnchanged) {
  EXPECT_EQ(commandTail("CD C:\\FBB\\STATS"), "/C CD C:\\FBB\\STATS");
  EXPECT_EQ(commandTail(""), "");
  EXPECT_EQ(commandTail("  del x  "), "/C   del x  ");
  // With the three characters put in front, 124 give 127, the longest tail accepted; 125 would
  // give 128.
  EXPECT_EQ(commandTail(std::string(124, 'x')).size(), 127u);
  try {
    commandTail(std::string(125, 'x'));
    FAIL() << "a line of 125 characters must stop the run";
  } catch (const RunError& e) {
    EXPECT_EQ(e.failure().number, failure::illegalFunctionCall);
  }
}

TEST(CommandTail, InterpreterFromTheFirstComspec) {
  EXPECT_EQ(interpreterName({"PATH=/bin", "COMSPEC=C:\\DOS\\X.COM", "COMSPEC=C:\\Y.COM"}), "C:\\DOS\\X.COM");
  EXPECT_EQ(interpreterName({"comspec=C:\\X.COM", "COMSPECX=1"}), "\\COMMAND.COM");
  EXPECT_EQ(interpreterName({}), "\\COMMAND.COM");
}

}  // namespace
}  // namespace corvelan
