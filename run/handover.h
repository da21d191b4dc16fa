// corvelan --hand-over [KEPT] [--join]: a kept report the BBS did not get
// (safeguards/leftovers.h) handed over through the same checked hand-off
// as a run's (Safeguards::handOverMail), recorded, its folder labelled
// handed over. Without KEPT every such report, oldest period first, each
// waiting for the BBS to take the one before.
#pragma once

#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/filesystem.h"
#include "safeguards/clock.h"
#include "safeguards/rootrun.h"

namespace corvelan {

struct HandOverRequest {
  std::string kept;   // the kept folder's name (or its path); empty: every report the BBS did not get
  bool join = false;  // whole message files without MAIL.IN are joined into one and handed over
};

// The exit status: 0 when every report asked for reached C:\FBB, or there
// was none to hand over; 1 when one was refused or its hand-off stopped.
// Stopped by SIGTERM or SIGHUP, it throws RunStopped (base/stop.h).
int handOverKept(dos::FileSystem& fs, const dos::Drives& drives, const std::vector<std::string>& environment,
                 const RunAs* runAs, const HandOverRequest& request, Clock& clock = systemClock());

}  // namespace corvelan
