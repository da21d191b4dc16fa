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

// The whole run, stages 1 to 6. Returns normally when the last stage is
// done (the caller then ends the run); every failure is thrown as RunError.
void runStages(Run& run);

}  // namespace corvelan
