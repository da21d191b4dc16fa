// What the record of hand-offs says of a report about to be handed over:
// whether a report of the same title and period, in the same year, reached
// the BBS already (a hand-off that cannot be decided counts as one that
// reached it, and so does one whose "about to" line is the last word on
// it), and the report whose period ends last among those that reached it.
// `corvelan --once` hands over no report the record holds so, and none
// whose period ends before that last one (a clock set back); --check tells
// what a run started now would do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dos/filesystem.h"
#include "logreport/calendar.h"
#include "safeguards/handoffs.h"

namespace corvelan {

// A line of the record with its number (from 1).
struct RecordLine {
  HandOff handOff;
  std::int64_t number = 0;
};

struct RecordedReport {
  RecordReading reading;
  std::optional<RecordLine> sent;    // the line that makes the report one handed over already
  std::optional<RecordLine> latest;  // the report handed over whose period ends last
};

// The record of the stats directory (host path), read through once, for
// the report `title` of `period` ("dd/mm-dd/mm") in `year` ("2026",
// "2025-2026").
RecordedReport findInRecord(dos::FileSystem& fs, const std::string& statsHostDirectory, const std::string& title,
                            const std::string& period, const std::string& year);

// The year(s) of a line's period: its own, else placed from its date.
std::string yearOf(const HandOff& handOff);
// The last day of a period "dd/mm-dd/mm" in its year(s); nothing when
// either does not read.
std::optional<logreport::Date> periodEndDay(const std::string& period, const std::string& year);

// How a report is named to the sysop: "11/26" for 01/11-30/11 2026.
std::string reportName(const std::string& title, const std::string& period, const std::string& year);
// Where a line is: "line 3 of /c/FBB/STATS/.corvelan/handoffs".
std::string recordLineName(const RecordLine& line, const std::string& statsHostDirectory);

}  // namespace corvelan
