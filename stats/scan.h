// Stage 3, the partner scan: for every partner named in STATUS.2SA, one
// full pass over LOG.T for the line that carries its forwarding figures.
#pragma once

#include "stage/run.h"

namespace corvelan {

// Opens STATUS.2SA on channel 1 and STATUS.SYS for writing on channel 2,
// writes one record per partner found, sets the station callsign, the period
// texts and the report suffix, and returns with channels 1 and 2 still open.
void scanPartners(Run& run);

// One pass over LOG.T on channel 3 for one partner line. False when the
// reading attempts ran out before the end of the file was seen (an empty
// LOG.T): the scan then ends at once and the run goes on to the report.
bool scanLogForPartner(Run& run, const Text& partnerLine);

}  // namespace corvelan
