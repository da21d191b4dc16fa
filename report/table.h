// The partner table inside the report text: one row per record of
// STATUS.SYS whose messages figure starts with a digit from 1 to 9, then the
// totals line with the summed messages and bytes and the average rate.
#pragma once

#include "stage/run.h"

namespace corvelan {

struct TableTotals {
  double messages = 0;
  double bytes = 0;
  double rate = 0;     // the sum of the rates, then their average
  float rowCount = 0;  // a single-precision counter, as the table keeps it
};

// Reads STATUS.SYS on channel 1 and writes the rows to channel 3. False when
// STATUS.SYS holds no record: the report then ends after the table header.
bool writePartnerRows(Run& run, TableTotals& totals);

void writeTotalsLine(Run& run, const TableTotals& totals);

}  // namespace corvelan
