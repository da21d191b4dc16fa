/*
 * Checks the tail text, the choice of interpreter, and the runner with real child processes.
 * RunnerOnStation keeps one station and one set of drives for a whole test, while each run builds
 * a new runner, so a directory change reaches the next line through the drives alone. Small bash
 * scripts take the interpreter's place and write to the report descriptor themselves.
 */
#include "sequence/command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/failure.h"
#include "dos/drives.h"
#include "dos/filesystem.h"
#include "testsupport/station_tree.h"

namespace corvelan {
namespace {

TEST(CommandTail, SlashCBlankAndTheLineUnchanged) {
  EXPECT_EQ(commandTail("CD C:\\FBB\\STATS"), "/C CD C:\\FBB\\STATS");
  EXPECT_EQ(commandTail(""), "");
  // The blank after "/C" and the two of the line make three; nothing is trimmed.
  EXPECT_EQ(commandTail("  del x  "), "/C   del x  ");
  EXPECT_EQ(commandTail(std::string(124, 'x')).size(), 127u);
  try {
    commandTail(std::string(125, 'x'));
    // Reached only when nothing was thrown; an exception of another type is not caught here and
    // fails the test too.
    FAIL() << "a line of 125 characters must stop the run";
  } catch (const RunError& e) {
    EXPECT_EQ(e.failure().number, failure::illegalFunctionCall);
  }
}

TEST(CommandTail, InterpreterFromTheFirstComspec) {
  EXPECT_EQ(interpreterName({"PATH=/bin", "COMSPEC=C:\\DOS\\X.COM", "COMSPEC=C:\\Y.COM"}), "C:\\DOS\\X.COM");
  // Neither string counts: the match is case sensitive and takes in the "=".
  EXPECT_EQ(interpreterName({"comspec=C:\\X.COM", "COMSPECX=1"}), "\\COMMAND.COM");
  EXPECT_EQ(interpreterName({}), "\\COMMAND.COM");
}

// The runner on a station, with the interpreter named by COMSPEC.
struct RunnerOnStation {
  testsupport::StationTree station;
  // Must stay below station, whose root it reads: members are initialized in the order they are
  // declared.
  dos::Drives drives = dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=" + station.root()}, station.root());

  dos::CommandOutcome run(const std::string& line, const std::string& comspec = "C:\\COMMAND.COM") {
    InterpreterCommandRunner runner(dos::hostFileSystem(), drives,
                                    {"CORVELAN_DRIVE_C=" + station.root(), "PATH=/usr/bin:/bin", "COMSPEC=" + comspec});
    return runner.runCommand(line);
  }

  void script(const std::string& name, const std::string& body) {
    station.write("DOS/" + name, "#!/bin/bash\n" + body);
    // Without the execute permission interpreterPath gives an empty text and the run fails before
    // the script starts.
    chmod(station.path("DOS/" + name).c_str(), 0755);
  }
};

TEST(InterpreterCommandRunner, ReturnsWhatTheInterpreterTells) {
  RunnerOnStation s;
  using End = dos::CommandOutcome::End;
  EXPECT_EQ(s.run("CD C:\\FBB\\STATS").end, End::completed);
  EXPECT_EQ(s.drives.currentDirectory('C'), "FBB\\STATS");

  // The pattern names no directory, so the full path in the cause shows that the CD of the line
  // before still holds.
  const dos::CommandOutcome del = s.run("DEL *.@");
  EXPECT_EQ(del.end, End::failed);
  EXPECT_EQ(del.failure, failure::fileNotFound);
  EXPECT_EQ(del.cause, "File not found - C:\\FBB\\STATS\\*.@");
}

TEST(InterpreterCommandRunner, OtherInterpreters) {
  RunnerOnStation s;
  using End = dos::CommandOutcome::End;
  // One that tells its state and nothing else, or ends with a status: untold.
  s.script("STATE.COM", "echo -n 'C;C=FBB' >&\"$CORVELAN_DOS_REPORT_FD\"\nexit 3\n");
  // The exit status 3 does not count as a failure, and FBB comes from the script's report, not
  // from the CD text, which the script ignores.
  EXPECT_EQ(s.run("CD C:\\FBB", "C:\\DOS\\STATE.COM").end, End::untold);
  EXPECT_EQ(s.drives.currentDirectory('C'), "FBB");
  // One that says something else than an outcome: untold, its state taken.
  s.script("ODD.COM", "printf 'C;C=FBB\\STATS\\ndone\\n' >&\"$CORVELAN_DOS_REPORT_FD\"\n");
  EXPECT_EQ(s.run("X", "C:\\DOS\\ODD.COM").end, End::untold);
  EXPECT_EQ(s.drives.currentDirectory('C'), "FBB\\STATS");
  // One that tells a failure.
  s.script("FULL.COM", "printf 'C;C=\\nFAILED 61 Insufficient disk space - C:\\\\FBB\\\\MAIL.IN\\n' >&\"$CORVELAN_DOS_REPORT_FD\"\n");
  const dos::CommandOutcome full = s.run("COPY *.IN C:\\FBB", "C:\\DOS\\FULL.COM");
  EXPECT_EQ(full.end, End::failed);
  EXPECT_EQ(full.failure, failure::diskFull);
  EXPECT_EQ(full.cause, "Insufficient disk space - C:\\FBB\\MAIL.IN");
  // One that is killed before it tells anything: failed.
  s.script("KILLED.COM", "kill -KILL $$\n");
  // The shell kills itself, so there is a signal and no report: the case in which the runner makes
  // up the outcome itself.
  const dos::CommandOutcome killed = s.run("COPY *.IN C:\\FBB", "C:\\DOS\\KILLED.COM");
  EXPECT_EQ(killed.end, End::failed);
  EXPECT_EQ(killed.failure, failure::pathFileAccessError);
  EXPECT_EQ(killed.cause, "the command interpreter was ended by signal 9 (SIGKILL)");
}

}  // namespace
}  // namespace corvelan
