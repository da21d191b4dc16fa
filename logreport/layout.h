// The text of LOG.T: a header whose second and sixth lines carry the
// station callsign and the period, then one line per partner with its
// figures right-aligned in fixed columns. Lines end CR LF.
//
//   line 2     station callsign      columns 26-33
//   line 6     first day, dd/mm      columns 40-44
//              last day, dd/mm       columns 49-53
//   partners   callsign              from column 3
//              messages sent         columns 16-20
//              bytes sent            columns 26-32
//              messages received     columns 40-44
//              bytes received        columns 50-56
//              rate                  columns 63-67
//
// Every header line starts with "===", so no callsign stands at column 3 of
// any line but a partner's own. A figure wider than its columns is written
// as the largest one that fits (all nines): digits to the left of the
// columns would not be read as part of it.
#pragma once

#include <string>
#include <vector>

#include "logreport/calendar.h"
#include "logreport/tally.h"

namespace corvelan::logreport {

struct ReportHeading {
  std::string station;  // at most 8 characters
  Period period;
  int filesRead = 0;
  long long linesSkipped = 0;
};

// A figure cut to the largest value of its columns.
struct CappedFigure {
  std::string callsign;
  std::string what;  // "messages sent", "bytes received", "rate", ...
  long long value = 0;
  long long written = 0;
};

// Partners in the order given; only callsigns of 1 to 12 characters fit
// before column 15.
std::string logReportText(const ReportHeading& heading, const std::vector<PartnerFigures>& partners,
                          std::vector<CappedFigure>* capped = nullptr);

}  // namespace corvelan::logreport
