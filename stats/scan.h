// Stage 3, the partner scan: for every partner named in STATUS.2SA, the
// line of LOG.T that carries its forwarding figures.
#pragma once

#include <cstddef>

#include "stage/run.h"

namespace corvelan {

// How much of the partner list one pass over LOG.T serves, and how many
// "222" lines (the lines a partner records after its first match) a pass
// keeps; past that LOG.T is read again for each partner that records them.
struct ScanLimits {
  std::size_t listLines = std::size_t{1} << 16;
  std::size_t listBytes = std::size_t{4} << 20;
  std::size_t repeatLines = std::size_t{1} << 16;
};

// Opens STATUS.2SA on channel 1 and STATUS.SYS for writing on channel 2,
// writes one record per partner found, sets the station callsign, the period
// texts and the report suffix, and returns with channels 1 and 2 still open.
//
// The scan is defined as one pass over LOG.T from its first line for every
// partner line (scanPartnersPassPerPartner). This one reads LOG.T once for
// the whole list (once per `limits.listLines` lines) and gives the same
// result: the same bytes in STATUS.SYS in the same order, the same texts,
// and a failure at the same step with the same bytes written before it.
// Where LOG.T or the list may be STATUS.SYS itself, and so change while the
// scan writes, it scans pass by pass.
void scanPartners(Run& run, const ScanLimits& limits = {});

// The scan as defined: one pass over LOG.T per partner line.
void scanPartnersPassPerPartner(Run& run);

// One pass over LOG.T on channel 3 for one partner line. False when the
// reading attempts ran out before the end of the file was seen (an empty
// LOG.T): the scan then ends at once and the run goes on to the report.
bool scanLogForPartner(Run& run, const Text& partnerLine);

}  // namespace corvelan
