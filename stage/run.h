// The run context: what lives for the whole run and passes between stages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/stop.h"
#include "base/text.h"
#include "dos/commandoutcome.h"
#include "stage/places.h"
#include "textio/channels.h"
#include "textio/ending.h"

namespace corvelan {

// Runs one command line through the command interpreter and waits; only a
// failure to start the interpreter stops the run. Returns how the line
// ended as far as the interpreter told it: completed, failed (with its
// failure and cause), or untold.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual dos::CommandOutcome runCommand(std::string_view commandLine) = 0;
  // The same, with `environment` ("NAME=VALUE" strings) added to what the
  // interpreter gets for this one line; a runner that starts no
  // interpreter runs the line as runCommand does.
  virtual dos::CommandOutcome runCommandWith(std::string_view commandLine,
                                             const std::vector<std::string>& /*environment*/) {
    return runCommand(commandLine);
  }
};

// Texts that live for the whole run; each starts empty.
struct RunContext {
  Text currentLine;
  Text reportNumber;  // at most 2 characters
  Text reportSuffix;
  Text stationCallsign;
  Text periodStart;
  Text periodEnd;
};

// Everything a stage works with: the channel table, the command runner,
// the context texts, and the place a failure is reported at.
struct Run {
  ChannelTable& channels;
  CommandRunner& commands;
  RunContext context{};
  FailurePlace place{};

  // Records where the run is: a step of stage/places.h, or command line n of
  // a stage of command lines. A stop noted meanwhile (base/stop.h) ends the
  // run there, before the step is done.
  template <typename Step>
  void at(Step step) {
    place = placeOf(step);
    stopWhenAsked();
  }
  void at(Stage stage, std::uint16_t commandLine) {
    place = placeOf(stage, commandLine);
    stopWhenAsked();
  }
};

// Told before each stage begins, so that the sysop can be told about the
// inputs and the outcome; it only looks and never takes part in the run.
class StageObserver {
 public:
  virtual ~StageObserver() = default;
  virtual void beforeStage(const Run& run, Stage stage) = 0;
};

}  // namespace corvelan
