// The run: one pass through six stages, top to bottom, exactly once.
#pragma once

#include "stage/run.h"

namespace corvelan {

// Stage 1: the twelve preparation command lines.
void runPreparationCommands(Run& run);
// Stage 2: the report number, from the last line of STATUS.BAT.
void readReportNumber(Run& run);
// Stage 6: the five final command lines.
void runFinalCommands(Run& run);

// The command line n (from 1) of stage 1 and of stage 6; empty when there
// is none.
std::string_view preparationCommand(int n);
std::string_view finalCommand(int n);

// Told before each stage begins, so that the sysop can be told about the
// inputs and the outcome; it only looks and never takes part in the run.
class StageObserver {
 public:
  virtual ~StageObserver() = default;
  virtual void beforeStage(const Run& run, Stage stage) = 0;
};

// The whole run, stages 1 to 6. Returns normally when the last stage is
// done (the caller then ends the run); every failure is thrown as RunError.
// Stage 5 is left out when stage 4 found no record, and is not announced.
void runStages(Run& run, StageObserver* observer = nullptr);

}  // namespace corvelan
