#include "stats/scan.h"

#include "numbers/numparse.h"
#include "numbers/realmath.h"
#include "stats/records.h"

namespace corvelan {

namespace {

// The last line of the list gives the report suffix when it is not "#"
// and is shorter than 5 characters.
void takeReportSuffix(RunContext& context) {
  const Text& line = context.currentLine;
  if (compareTexts(line, "#") != Ordering::equal && textLength(line) < 5) context.reportSuffix = line;
}

}  // namespace

bool scanLogForPartner(Run& run, const Text& partnerLine) {
  ChannelTable& ch = run.channels;
  RunContext& context = run.context;
  Text matchKey = partnerLine;
  const int n = textLength(partnerLine);

  run.at(step::PartnerScan::openLog);
  ch.openForReading(channel::kLog, "LOG.T");
  const std::int64_t attempts = ch.fileSize(channel::kLog);
  Text line;
  for (std::int64_t lineNumber = 1; lineNumber <= attempts; ++lineNumber) {
    run.at(step::PartnerScan::readLog);
    if (ch.atEndOfFile(channel::kLog)) {
      run.at(step::PartnerScan::closeLog);
      ch.closeChannels({channel::kLog});
      return true;
    }
    ch.readLine(channel::kLog, line);
    if (lineNumber == 2) context.stationCallsign = trimLeadingBlanks(columnView(line, 26, 33));
    if (lineNumber == 6) {
      context.periodStart = columns(line, 40, 44);
      context.periodEnd = columns(line, 49, 53);
    }
    const std::string_view window = columnView(line, 3, 2 + n);
    if (compareTexts(window, matchKey) == Ordering::equal) {
      // The record is computed whole before its line is written, so a figure
      // that fails leaves no part of the line in STATUS.SYS.
      run.at(step::PartnerScan::readFigures);
      PartnerRecord record;
      record.name = Text(window);
      record.messages = realAdd(parseColumnRange(line, 16, 20), parseColumnRange(line, 40, 44));
      record.bytes = realAdd(parseColumnRange(line, 26, 32), parseColumnRange(line, 50, 56));
      record.rate = parseColumnRange(line, 63, 67);
      run.at(step::PartnerScan::writeRecord);
      writePartnerRecord(ch, channel::kRecordsWritten, record);
      matchKey = "222";
    }
  }
  return false;
}

void scanPartners(Run& run) {
  ChannelTable& ch = run.channels;
  run.at(step::PartnerScan::openList);
  ch.openForReading(channel::kPartnerList, "STATUS.2SA");
  run.at(step::PartnerScan::openRecords);
  ch.openForWriting(channel::kRecordsWritten, "STATUS.SYS");
  const std::int64_t attempts = ch.fileSize(channel::kPartnerList);
  for (std::int64_t attempt = 1; attempt <= attempts; ++attempt) {
    run.at(step::PartnerScan::readList);
    if (ch.atEndOfFile(channel::kPartnerList)) break;
    run.context.currentLine = ch.readLine(channel::kPartnerList);
    if (!run.context.currentLine.empty()) {
      // An empty LOG.T: the scan ends here, the rest of the list unread and
      // the suffix not set.
      if (!scanLogForPartner(run, run.context.currentLine)) return;
    }
  }
  // At the end of the list, and also when its attempts ran out (a list with
  // as many lines as bytes), the list ends the same way.
  takeReportSuffix(run.context);
}

}  // namespace corvelan
