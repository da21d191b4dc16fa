/*
 * Builds the report text in memory, one Line at a time: pieces are placed at fixed columns through
 * chained calls, then appendTo adds the line with its CR LF. The Column constants serve both the
 * header titles and the partner rows, so moving one moves both. Figures pass through figureText,
 * which keeps them within their columns and notes in `capped` those it had to cut.
 */
#include "logreport/layout.h"

#include <cstdio>

namespace corvelan::logreport {

namespace {

// A line built at 1-based columns, blanks in between.
class Line {
 public:
  // Columns count from 1. at() pads with blanks up to the column, overwrites what already stands
  // there and grows the line when `s` runs past its end, so a later piece can replace an earlier
  // one.
  explicit Line(std::string_view start = "") : text_(start) {}
  Line& at(int column, std::string_view s) {
    const std::size_t from = static_cast<std::size_t>(column - 1);
    if (text_.size() < from) text_.resize(from, ' ');
    text_.replace(from, std::min(s.size(), text_.size() - from), s);
    return *this;
  }
  // `s` right-aligned so that it ends at column `last`.
  Line& rightAt(int last, std::string_view s) { return at(last - static_cast<int>(s.size()) + 1, s); }
  void appendTo(std::string& out) const {
    out += text_;
    out += "\r\n";
  }

 private:
  std::string text_;
};

// Both ends are included, so the width is last - first + 1.
struct Column {
  int first, last;
  const char* what;
};
constexpr Column kMessagesSent{16, 20, "messages sent"};
constexpr Column kBytesSent{26, 32, "bytes sent"};
constexpr Column kMessagesReceived{40, 44, "messages received"};
constexpr Column kBytesReceived{50, 56, "bytes received"};
constexpr Column kRate{63, 67, "rate"};

// The largest value has one nine per column: the rate in 63 to 67 allows 99999, so 123456 is
// written as 99999 and noted. A negative value becomes 0 without a note.
std::string figureText(long long value, const Column& column, const std::string& callsign,
                       std::vector<CappedFigure>* capped) {
  long long largest = 0;
  for (int i = column.first; i <= column.last; ++i) largest = largest * 10 + 9;
  long long written = value < 0 ? 0 : value;
  if (written > largest) {
    written = largest;
    if (capped != nullptr) capped->push_back(CappedFigure{callsign, column.what, value, written});
  }
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%lld", written);
  return buffer;
}

}  // namespace

std::string logReportText(const ReportHeading& heading, const std::vector<PartnerFigures>& partners,
                          std::vector<CappedFigure>* capped) {
  std::string out;
  Line("=== FBB forwarding log report ===").appendTo(out);
  // Eight characters from column 26 end at 33; a longer station name is cut.
  Line("=== Station . . . . . . :").at(26, heading.station.substr(0, 8)).appendTo(out);
  Line("=== Period  . . . . . . :")
      .at(26, dateText(heading.period.first) + " - " + dateText(heading.period.last))
      .appendTo(out);
  Line("=== Log files read  . . :").at(26, std::to_string(heading.filesRead)).appendTo(out);
  Line("=== Lines skipped . . . :").at(26, std::to_string(heading.linesSkipped)).appendTo(out);
  Line("=== Forwarding from day/month . . . . :")
      .at(40, dayMonthText(heading.period.first))
      .at(45, " to ")
      .at(49, dayMonthText(heading.period.last))
      .appendTo(out);
  // Each title is 17 characters long and spans its two figures: 16 to 32 for sent, 40 to 56 for
  // received.
  Line("===").at(kMessagesSent.first, "------ sent -----").at(kMessagesReceived.first, "--- received ----").appendTo(out);
  Line("=== Partner")
      .rightAt(kMessagesSent.last, "msgs")
      .rightAt(kBytesSent.last, "bytes")
      .rightAt(kMessagesReceived.last, "msgs")
      .rightAt(kBytesReceived.last, "bytes")
      .rightAt(kRate.last, "B/s")
      .appendTo(out);
  // Three and 64 signs end the rule at column 67, the last of the rate.
  Line("===").at(4, std::string(64, '=')).appendTo(out);
  for (const PartnerFigures& p : partners) {
    // Twelve characters from column 3 end at 14, which leaves column 15 blank before the first
    // figure. Other partners are left out without a note.
    if (p.callsign.empty() || p.callsign.size() > 12) continue;
    Line("  ")
        .at(3, p.callsign)
        .rightAt(kMessagesSent.last, figureText(p.messagesSent, kMessagesSent, p.callsign, capped))
        .rightAt(kBytesSent.last, figureText(p.bytesSent, kBytesSent, p.callsign, capped))
        .rightAt(kMessagesReceived.last, figureText(p.messagesReceived, kMessagesReceived, p.callsign, capped))
        .rightAt(kBytesReceived.last, figureText(p.bytesReceived, kBytesReceived, p.callsign, capped))
        .rightAt(kRate.last, figureText(rateOf(p), kRate, p.callsign, capped))
        .appendTo(out);
  }
  return out;
}

}  // namespace corvelan::logreport
