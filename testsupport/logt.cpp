/*
 * Builds log texts by placing fields at fixed columns: right works out a start column and leaves
 * the placing to at, and the report joins such lines with CR LF.
 */
#include "testsupport/logt.h"

namespace corvelan::testsupport {

ColumnLine& ColumnLine::at(int column, const std::string& text) {
  const std::size_t from = static_cast<std::size_t>(column - 1);
  // The line only grows, so fields may be set in any order. Columns start at 1; a smaller one
  // would wrap the unsigned offset.
  if (line_.size() < from + text.size()) line_.resize(from + text.size(), ' ');
  line_.replace(from, text.size(), text);
  return *this;
}

ColumnLine& ColumnLine::right(int first, int last, const std::string& text) {
  const int width = last - first + 1;
  // "42" in 16..20 has pad 3 and starts at 19. Text wider than the field starts at first and runs
  // past last.
  const int pad = width - static_cast<int>(text.size());
  return at(pad > 0 ? first + pad : first, text);
}

std::string partnerLine(const LogPartner& p) {
  return ColumnLine()
      .at(3, p.name)
      .right(16, 20, p.messagesSent)
      .right(26, 32, p.bytesSent)
      .right(40, 44, p.messagesReceived)
      .right(50, 56, p.bytesReceived)
      .right(63, 67, p.rate)
      .str();
}

std::string logReport(const std::string& callsign, const std::string& start, const std::string& end,
                      const std::vector<LogPartner>& partners) {
  std::string out = "FORWARDING STATISTICS\r\n";
  out += ColumnLine().at(1, "Station:").at(26, callsign).str() + "\r\n";
  out += "\r\n\r\n\r\n";
  out += ColumnLine().at(1, "Period:").at(40, start).at(49, end).str() + "\r\n";
  out += "\r\n";
  for (const LogPartner& p : partners) out += partnerLine(p) + "\r\n";
  return out;
}

}  // namespace corvelan::testsupport
