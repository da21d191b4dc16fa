// What the record of hand-offs says about the report a run is about to
// send: the same title as the last report handed over, or days between the
// last report's period and this one's that no report covers. Told by a run
// before its messages are made and by --check for the next run.
#pragma once

#include <optional>
#include <string>

#include "diagnostics/diagnose.h"
#include "logreport/calendar.h"
#include "safeguards/handoffs.h"

namespace corvelan {

// The calendar day after and before a day.
logreport::Date dayAfter(const logreport::Date& d);
logreport::Date dayBefore(const logreport::Date& d);

// `title`: report number "/" suffix; `periodStart`, `periodEnd`: LOG.T's
// "dd/mm" texts (empty when not known). `recordPath` is named in the text.
// Without `sameDays`, the same title for the same days is not told (the
// caller tells what --once makes of it).
void assessAgainstRecord(const std::optional<HandOff>& last, const std::string& title,
                         const std::string& periodStart, const std::string& periodEnd,
                         const std::string& recordPath, Findings& out, bool sameDays = true);

}  // namespace corvelan
