// A command unit of the interpreter run on files in memory: drives C: and D:
// (/c and /d), the current directory C:\FBB\STATS, the context a unit gets,
// and what the line said, its outcome and the errorlevel it set.
//
//   testsupport::CommandUnit unit;
//   unit.fs.write("/c/FBB/STATS/A.TXT", "a");
//   EXPECT_EQ(unit.run(shell::typeFile, "TYPE A.TXT"), "a");
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dos/commandoutcome.h"
#include "dos/drives.h"
#include "shell/commandcontext.h"
#include "shell/commandline.h"
#include "shell/console.h"
#include "shell/devices.h"
#include "testsupport/memory_filesystem.h"

namespace corvelan::testsupport {

struct CommandUnit {
  explicit CommandUnit(std::vector<std::string> startEnvironment = {})
      : environment(std::move(startEnvironment)),
        settings(shell::StartSettings::takeFrom(environment)),
        devices(fs, environment) {
    fs.makeDirectory("/c/FBB/STATS");
    fs.makeDirectory("/d");
    drives = dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c", "CORVELAN_DRIVE_D=/d"}, "/c/FBB/STATS", fs);
  }

  // Runs the line (its word is the command's) and gives what it wrote;
  // `outcome` gets the line's outcome.
  std::string run(shell::Command command, std::string_view line) {
    const shell::CommandLine parsed = shell::parseCommandLine(line);
    ::testing::internal::CaptureStdout();
    command(context, parsed);
    std::string out = ::testing::internal::GetCapturedStdout();
    outcome = shell::takeOutcome();
    return out;
  }

  MemoryFileSystem fs;
  dos::Drives drives = dos::Drives::fromEnvironment({}, "/", fs);
  std::vector<std::string> environment;
  const shell::StartSettings settings;
  shell::Devices devices;
  shell::MachineSettings machine;
  int errorLevel = -1;  // -1: not set
  shell::CommandContext context{fs, drives, environment, settings, devices, machine,
                                [this](int level) { errorLevel = level; }};
  dos::CommandOutcome outcome;
};

}  // namespace corvelan::testsupport
