// Command runners for tests that run no command line: one that completes
// every line, one that also keeps each line it was given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/commandoutcome.h"
#include "stage/run.h"

namespace corvelan::testsupport {

class NoCommands : public CommandRunner {
 public:
  dos::CommandOutcome runCommand(std::string_view) override { return dos::CommandOutcome::completed(); }
};

class RecordedCommands : public CommandRunner {
 public:
  dos::CommandOutcome runCommand(std::string_view line) override {
    lines.emplace_back(line);
    return dos::CommandOutcome::completed();
  }
  std::vector<std::string> lines;
};

}  // namespace corvelan::testsupport
