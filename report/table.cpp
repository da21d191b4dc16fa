#include "report/table.h"

#include "numbers/numparse.h"
#include "numbers/realmath.h"
#include "textio/print.h"

namespace corvelan {

namespace {

constexpr int kRecordChannel = 1;
constexpr int kReportChannel = 3;

enum Step : std::uint16_t {
  openRecords = 20,
  readRecord = 21,
  writeRow = 22,
  averageRate = 23,
  writeTotals = 24,
};

// One fixed-field statement: a move to the field's column, then the number.
void fixedField(ChannelTable& ch, std::string_view format, int column, double value) {
  OutputStatement(ch, kReportChannel).setFieldFormat(format).moveToColumn(column).printNumber(value);
}

void separator(ChannelTable& ch, int column, std::string_view text,
               ItemSeparator after = ItemSeparator::none) {
  OutputStatement(ch, kReportChannel).moveToColumn(column).printText(text, after);
}

}  // namespace

bool writePartnerRows(Run& run, TableTotals& totals) {
  ChannelTable& ch = run.channels;
  totals = TableTotals{};
  run.at(4, openRecords);
  ch.closeChannels({kRecordChannel});
  ch.openForReading(kRecordChannel, "STATUS.SYS");
  const std::int64_t attempts = ch.fileSize(kRecordChannel);
  for (std::int64_t attempt = 1; attempt <= attempts; ++attempt) {
    run.at(4, readRecord);
    if (ch.atEndOfFile(kRecordChannel)) {
      run.at(4, averageRate);
      // A table without rows has the average rate 0, not 0 divided by 0.
      totals.rate = totals.rowCount == 0 ? 0.0 : realDivide(totals.rate, static_cast<double>(totals.rowCount));
      return true;
    }
    const Text record = ch.readLine(kRecordChannel);
    if (compareReals(parseColumnRange(record, 16, 16), 0.0) != Ordering::greater) continue;

    // The row is written statement by statement, each figure parsed inside
    // its own statement: a figure that stops the run leaves the name and the
    // columns before it in MSG.TXT. Each figure is read from its start column
    // to the end of its print zone, so a figure wider than the usual window
    // is read whole.
    run.at(4, writeRow);
    OutputStatement(ch, kReportChannel)
        .moveToColumn(1)
        .printText(joinTexts("* ", columnView(record, 1, 7)))
        .moveToColumn(12)
        .printText(":");
    const double messages = parseColumnRange(record, 16, 28);
    fixedField(ch, "######", 16, messages);
    separator(ch, 24, ":");
    const double bytes = parseColumnRange(record, 30, 42);
    fixedField(ch, "#######", 27, bytes);
    separator(ch, 36, ":");
    const double rate = parseColumnRange(record, 44, 56);
    fixedField(ch, "######", 37, rate);
    separator(ch, 48, "*", ItemSeparator::lineEnd);

    totals.messages = realAdd(totals.messages, messages);
    totals.bytes = realAdd(totals.bytes, bytes);
    totals.rate = realAdd(totals.rate, rate);
    totals.rowCount += 1;
  }
  return false;
}

void writeTotalsLine(Run& run, const TableTotals& totals) {
  ChannelTable& ch = run.channels;
  run.at(4, writeTotals);
  OutputStatement(ch, kReportChannel).printText("*  TOTAL   :");
  fixedField(ch, "######", 16, totals.messages);
  separator(ch, 24, ":");
  fixedField(ch, "########", 26, totals.bytes);
  separator(ch, 36, ":");
  fixedField(ch, "######.##", 37, totals.rate);
  separator(ch, 48, "*", ItemSeparator::lineEnd);
}

}  // namespace corvelan
