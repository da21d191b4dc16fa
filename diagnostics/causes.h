// The cause of a failure in words, one line on standard error after the
// exact failure report: what the run was doing, the DOS name, the host path
// and the host's error text; for an interpreter that cannot be started, the
// variable or path at fault.
#pragma once

#include <string>
#include <vector>

#include "base/cause.h"
#include "base/failure.h"
#include "dos/drives.h"
#include "dos/filesystem.h"
#include "textio/ending.h"

namespace corvelan {

// What the run does at a failure place, e.g. "stage 3, opening LOG.T";
// with `commandNotRun`, a command line it stopped before.
std::string placeDescription(FailurePlace place, bool commandNotRun = false);

std::string failureCauseLine(const RunFailure& failure, FailurePlace place, const FailureCause& cause,
                             dos::FileSystem& fs, const dos::Drives& drives,
                             const std::vector<std::string>& environment);

}  // namespace corvelan
