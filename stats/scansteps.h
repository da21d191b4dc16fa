// What the two ways of scanning the partner list share: opening the files,
// what one LOG.T line gives, and the pass per partner.
#pragma once

#include <cstdint>
#include <string_view>

#include "stage/places.h"
#include "stage/run.h"
#include "stats/records.h"

namespace corvelan::scan {

// Opens STATUS.2SA on channel 1 and STATUS.SYS for writing on channel 2;
// the number of reading attempts the list gets (its size in bytes).
std::int64_t openListAndRecords(Run& run);

// The record a matching LOG.T line gives under `name`: the figures are read
// whole before anything is written, so a figure that fails leaves no part of
// the line in STATUS.SYS.
PartnerRecord recordOf(std::string_view line, std::string_view name);

// Line 2 gives the station callsign, line 6 the period texts; no later line
// gives anything.
constexpr std::int64_t kLastHeaderLine = 6;
void takeHeaderLine(RunContext& context, std::int64_t lineNumber, std::string_view line);

// At the end of the list: the last line gives the report suffix when it is
// not "#" and is shorter than 5 characters.
void takeReportSuffix(RunContext& context);

// The pass over LOG.T for one partner line once LOG.T is open on channel 3:
// false when the reading attempts ran out before the end of the file was
// seen (the scan then ends at once, channel 3 left open).
bool passOverOpenLog(Run& run, std::string_view partnerLine);

// The list loop from reading attempt `attempt` of `attempts` on, one pass
// over LOG.T per partner line, up to the end of stage 3.
void scanListFrom(Run& run, std::int64_t attempt, std::int64_t attempts);

}  // namespace corvelan::scan
