// The partner scan as defined: one pass over LOG.T per partner line.
#include "stats/scan.h"

#include "numbers/numparse.h"
#include "numbers/realmath.h"
#include "stats/scansteps.h"

namespace corvelan {

namespace scan {

std::int64_t openListAndRecords(Run& run) {
  ChannelTable& ch = run.channels;
  run.at(step::PartnerScan::openList);
  ch.openForReading(channel::kPartnerList, "STATUS.2SA");
  run.at(step::PartnerScan::openRecords);
  ch.openForWriting(channel::kRecordsWritten, "STATUS.SYS");
  return ch.fileSize(channel::kPartnerList);
}

PartnerRecord recordOf(std::string_view line, std::string_view name) {
  PartnerRecord record;
  record.name = Text(name);
  record.messages = realAdd(parseColumnRange(line, 16, 20), parseColumnRange(line, 40, 44));
  record.bytes = realAdd(parseColumnRange(line, 26, 32), parseColumnRange(line, 50, 56));
  record.rate = parseColumnRange(line, 63, 67);
  return record;
}

void takeHeaderLine(RunContext& context, std::int64_t lineNumber, std::string_view line) {
  if (lineNumber == 2) context.stationCallsign = trimLeadingBlanks(columnView(line, 26, 33));
  if (lineNumber == 6) {
    context.periodStart = columns(line, 40, 44);
    context.periodEnd = columns(line, 49, 53);
  }
}

void takeReportSuffix(RunContext& context) {
  const Text& line = context.currentLine;
  if (compareTexts(line, "#") != Ordering::equal && textLength(line) < 5) context.reportSuffix = line;
}

bool passOverOpenLog(Run& run, std::string_view partnerLine) {
  ChannelTable& ch = run.channels;
  Text matchKey(partnerLine);
  const int n = textLength(partnerLine);

  run.at(step::PartnerScan::openLog);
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
    // The header lines are compared with the match key too.
    takeHeaderLine(run.context, lineNumber, line);
    const std::string_view window = columnView(line, 3, 2 + n);
    if (compareTexts(window, matchKey) == Ordering::equal) {
      run.at(step::PartnerScan::readFigures);
      const PartnerRecord record = recordOf(line, window);
      run.at(step::PartnerScan::writeRecord);
      writePartnerRecord(ch, channel::kRecordsWritten, record);
      // From now on only a window of exactly "222" matches.
      matchKey = "222";
    }
  }
  return false;
}

void scanListFrom(Run& run, std::int64_t attempt, std::int64_t attempts) {
  ChannelTable& ch = run.channels;
  for (; attempt <= attempts; ++attempt) {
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

}  // namespace scan

bool scanLogForPartner(Run& run, const Text& partnerLine) {
  run.at(step::PartnerScan::openLog);
  run.channels.openForReading(channel::kLog, "LOG.T");
  return scan::passOverOpenLog(run, partnerLine);
}

void scanPartnersPassPerPartner(Run& run) {
  const std::int64_t attempts = scan::openListAndRecords(run);
  scan::scanListFrom(run, 1, attempts);
}

}  // namespace corvelan
