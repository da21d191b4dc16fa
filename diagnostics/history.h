// corvelan --history: the record of hand-offs as a sysop reads it. One line
// a report, in the record's order: when, title, period with its year,
// messages, bytes, partners (and its state when it did not reach the BBS:
// an "about to" line that nothing followed, "not handed over",
// "undecided"); then each kept report that was not handed over, and the
// days that no report handed over covers (an undecided one and an "about
// to" nothing followed count as handed over, as --once counts them), up to
// the end of the month before today.
// With --json the same as one JSON object (its fields: doc/running.md).
//
// The record is read streaming, in memory bounded whatever its length: a
// line that does not read is passed over and counted; a record that is no
// regular file is refused, naming what it is.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/filesystem.h"
#include "logreport/calendar.h"

namespace corvelan {

// Writes the history of the station the environment maps (its C:\FBB\STATS)
// through `write`; what goes wrong is told on standard error. `today`
// bounds the months with no report. Exit status: 0, or 1 when there is no
// stats directory or the record cannot be read.
int writeHistory(dos::FileSystem& fs, const std::vector<std::string>& environment, const std::string& workingDirectory,
                 bool json, const logreport::Date& today, const std::function<void(std::string_view)>& write);

// A text as a JSON string, quotes included: a byte above 0x7E is the
// character of that code (\u00XX), so that any record gives valid JSON.
std::string jsonString(std::string_view text);

}  // namespace corvelan
