// The run: one pass through six stages, top to bottom, exactly once.
#pragma once

#include <functional>
#include <optional>

#include "base/failure.h"
#include "base/stop.h"
#include "safeguards/safeguards.h"
#include "stage/run.h"
#include "textio/ending.h"

namespace corvelan {

// Stage 1: the twelve preparation command lines; with safeguards, the log
// folder is looked at before it is copied.
void runPreparationCommands(Run& run, Safeguards* safeguards = nullptr);
// Stage 2: the report number, from the last line of STATUS.BAT.
void readReportNumber(Run& run);
// Stage 6: the five final command lines; with safeguards, the hand-off of
// MAIL.IN is theirs.
void runFinalCommands(Run& run, Safeguards* safeguards = nullptr);

// The whole run, stages 1 to 6. Returns normally when the last stage is
// done (the caller then ends the run); every failure is thrown as RunError.
// Stage 5 is left out when stage 4 found no record, and is not announced.
// With safeguards, the station is locked before stage 1 (safeguards/safeguards.h).
void runStages(Run& run, StageObserver* observer = nullptr, Safeguards* safeguards = nullptr);

// How a run ended: its exit status, and the failure that stopped it (none
// for a normal end, also when closing the channels then failed).
struct RunEnding {
  int status = 0;
  std::optional<RunFailure> failure;
  int stoppedBy = 0;  // the stop signal that ended the run (base/stop.h); then no report was written
  RunStopped::When stoppedWhen = RunStopped::When::beforeStep;
};

// The run from its first stage to its end, and the one place that catches
// the run's failure: after the stages, endRun; a failure anywhere (RunError,
// or memory that cannot be had, which is "Out of memory") ends the run
// through failRun. `beforeReport` is told the failure while the run still
// stands where it failed, before the report is written and the channels are
// closed. A stop noted during the run (RunStopped) ends it with no report
// and no pause, its channels closed with their bytes written out as far as
// they can be; the caller then tells the sysop and ends by the signal. With
// safeguards, the station is guarded as runStages says.
RunEnding runToEnd(Run& run, Console& console, StageObserver* observer = nullptr,
                   const std::function<void(const RunFailure&)>& beforeReport = {},
                   Safeguards* safeguards = nullptr);

}  // namespace corvelan
