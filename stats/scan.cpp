#include "stats/scan.h"

#include "numbers/numparse.h"
#include "numbers/realmath.h"
#include "stats/records.h"

namespace corvelan {

namespace {

constexpr int kListChannel = 1;
constexpr int kLogChannel = 3;

// Steps of stage 3, as the failure place shows them.
enum Step : std::uint16_t {
  openList = 1,
  openRecords = 2,
  readList = 3,
  openLog = 4,
  readLog = 5,
  readFigures = 6,
  writeRecord = 7,
  closeLog = 8,
};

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

  run.at(3, openLog);
  ch.openForReading(kLogChannel, "LOG.T");
  const std::int64_t attempts = ch.fileSize(kLogChannel);
  Text line;
  for (std::int64_t lineNumber = 1; lineNumber <= attempts; ++lineNumber) {
    run.at(3, readLog);
    if (ch.atEndOfFile(kLogChannel)) {
      run.at(3, closeLog);
      ch.closeChannels({kLogChannel});
      return true;
    }
    ch.readLine(kLogChannel, line);
    if (lineNumber == 2) context.stationCallsign = trimLeadingBlanks(columnView(line, 26, 33));
    if (lineNumber == 6) {
      context.periodStart = columns(line, 40, 44);
      context.periodEnd = columns(line, 49, 53);
    }
    const std::string_view window = columnView(line, 3, 2 + n);
    if (compareTexts(window, matchKey) == Ordering::equal) {
      // The record is computed whole before its line is written, so a figure
      // that fails leaves no part of the line in STATUS.SYS.
      run.at(3, readFigures);
      PartnerRecord record;
      record.name = Text(window);
      record.messages = realAdd(parseColumnRange(line, 16, 20), parseColumnRange(line, 40, 44));
      record.bytes = realAdd(parseColumnRange(line, 26, 32), parseColumnRange(line, 50, 56));
      record.rate = parseColumnRange(line, 63, 67);
      run.at(3, writeRecord);
      writePartnerRecord(ch, kRecordChannel, record);
      matchKey = "222";
    }
  }
  return false;
}

void scanPartners(Run& run) {
  ChannelTable& ch = run.channels;
  run.at(3, openList);
  ch.openForReading(kListChannel, "STATUS.2SA");
  run.at(3, openRecords);
  ch.openForWriting(kRecordChannel, "STATUS.SYS");
  const std::int64_t attempts = ch.fileSize(kListChannel);
  for (std::int64_t attempt = 1; attempt <= attempts; ++attempt) {
    run.at(3, readList);
    if (ch.atEndOfFile(kListChannel)) break;
    run.context.currentLine = ch.readLine(kListChannel);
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
