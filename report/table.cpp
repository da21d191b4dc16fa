#include "report/table.h"

#include "numbers/numparse.h"
#include "numbers/realmath.h"
#include "stage/reading.h"
#include "textio/print.h"

namespace corvelan {

namespace {

// One fixed-field statement: a move to the field's column, then the number.
void fixedField(ChannelTable& ch, std::string_view format, int column, double value) {
  OutputStatement(ch, channel::kReport).setFieldFormat(format).moveToColumn(column).printNumber(value);
}

void separator(ChannelTable& ch, int column, std::string_view text,
               ItemSeparator after = ItemSeparator::none) {
  OutputStatement(ch, channel::kReport).moveToColumn(column).printText(text, after);
}

// One row of the table, from a record line whose message count starts with
// a digit from 1 to 9; its figures are added to the totals.
void writeRow(ChannelTable& ch, const Text& record, TableTotals& totals) {
  // The row is written statement by statement, each figure parsed inside
  // its own statement: a figure that stops the run leaves the name and the
  // columns before it in MSG.TXT. Each figure is read from its start column
  // to the end of its print zone, so a figure wider than the usual window
  // is read whole.
  OutputStatement(ch, channel::kReport)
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

}  // namespace

bool writePartnerRows(Run& run, TableTotals& totals) {
  ChannelTable& ch = run.channels;
  totals = TableTotals{};
  run.at(step::ReportText::openRecords);
  ch.closeChannels({channel::kRecordsRead});
  ch.openForReading(channel::kRecordsRead, "STATUS.SYS");
  const auto readRecord = [&](std::int64_t) {
    const Text record = ch.readLine(channel::kRecordsRead);
    if (compareReals(parseColumnRange(record, 16, 16), 0.0) == Ordering::greater) {
      run.at(step::ReportText::writeRow);
      writeRow(ch, record, totals);
    }
    return true;
  };
  if (readWithinFileSize(run, channel::kRecordsRead, step::ReportText::readRecord, readRecord) != ReadingEnd::endOfFile) {
    return false;
  }
  run.at(step::ReportText::averageRate);
  // A table without rows has the average rate 0, not 0 divided by 0.
  totals.rate = totals.rowCount == 0 ? 0.0 : realDivide(totals.rate, static_cast<double>(totals.rowCount));
  return true;
}

void writeTotalsLine(Run& run, const TableTotals& totals) {
  ChannelTable& ch = run.channels;
  run.at(step::ReportText::writeTotals);
  OutputStatement(ch, channel::kReport).printText("*  TOTAL   :");
  fixedField(ch, "######", 16, totals.messages);
  separator(ch, 24, ":");
  fixedField(ch, "########", 26, totals.bytes);
  separator(ch, 36, ":");
  fixedField(ch, "######.##", 37, totals.rate);
  separator(ch, 48, "*", ItemSeparator::lineEnd);
}

}  // namespace corvelan
