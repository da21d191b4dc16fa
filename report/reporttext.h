// Stage 4, the report text MSG.TXT: the boxed banner with the spelled-out
// station callsign, the period, the partner table and its totals, "/EX".
#pragma once

#include "stage/run.h"

namespace corvelan {

// The number of characters of the callsign spelled in the banner: up to the
// first byte below "0", at most 8.
int bannerCount(std::string_view stationCallsign);

// Writes MSG.TXT on channel 3, which stays open. False when STATUS.SYS holds
// no record: MSG.TXT then ends after the table header and the run goes on
// with its final commands.
bool writeReportText(Run& run);

}  // namespace corvelan
