// The partner scan as defined: one pass over LOG.T per partner line.
#include "stats/scan.h"

#include "numbers/numparse.h"
#include "numbers/realmath.h"
#include "stage/reading.h"
#include "stats/partnermatch.h"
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

// The current line is the last line read into it: when the list yields no
// line (an empty STATUS.2SA), that is still the last line of STATUS.BAT,
// which so becomes the suffix.
void takeReportSuffix(RunContext& context) {
  const Text& line = context.currentLine;
  if (compareTexts(line, "#") != Ordering::equal && textLength(line) < 5) context.reportSuffix = line;
}

bool passOverOpenLog(Run& run, std::string_view partnerLine) {
  ChannelTable& ch = run.channels;
  std::string_view key = partnerLine;
  const std::size_t n = partnerLine.size();

  run.at(step::PartnerScan::openLog);
  Text line;
  const auto readLogLine = [&](std::int64_t lineNumber) {
    ch.readLine(channel::kLog, line);
    // The header lines are compared with the match key too.
    takeHeaderLine(run.context, lineNumber, line);
    if (windowMatches(line, n, key)) {
      run.at(step::PartnerScan::readFigures);
      const PartnerRecord record = recordOf(line, key);
      run.at(step::PartnerScan::writeRecord);
      writePartnerRecord(ch, channel::kRecordsWritten, record);
      // The pass reads on to the end of LOG.T, whose end closes the channel.
      key = keyAfterFirstMatch();
    }
    return true;
  };
  if (readWithinFileSize(run, channel::kLog, step::PartnerScan::readLog, readLogLine) != ReadingEnd::endOfFile) {
    return false;
  }
  run.at(step::PartnerScan::closeLog);
  ch.closeChannels({channel::kLog});
  return true;
}

void scanListFrom(Run& run, std::int64_t attempt, std::int64_t attempts) {
  ChannelTable& ch = run.channels;
  const auto readListLine = [&](std::int64_t) {
    run.context.currentLine = ch.readLine(channel::kPartnerList);
    // An empty LOG.T: the scan ends here, the rest of the list unread and
    // the suffix not set.
    return run.context.currentLine.empty() || scanLogForPartner(run, run.context.currentLine);
  };
  if (readAttempts(run, channel::kPartnerList, step::PartnerScan::readList, attempt, attempts, readListLine) ==
      ReadingEnd::stopped) {
    return;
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
