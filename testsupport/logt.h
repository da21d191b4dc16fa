// Building LOG.T texts for tests: the header lines and partner lines at the
// columns the partner scan reads.
#pragma once

#include <string>
#include <vector>

namespace corvelan::testsupport {

struct LogPartner {
  std::string name;
  std::string messagesSent, bytesSent, messagesReceived, bytesReceived, rate;  // texts, right-aligned
};

// A line with `text` placed from 1-based column `column` on, blanks between.
class ColumnLine {
 public:
  ColumnLine& at(int column, const std::string& text);
  ColumnLine& right(int first, int last, const std::string& text);  // right-aligned in first..last
  std::string str() const { return line_; }

 private:
  std::string line_;
};

std::string partnerLine(const LogPartner& p);

// A whole LOG.T: title, line 2 with the callsign, line 6 with the period,
// then the partner lines; CR LF line ends.
std::string logReport(const std::string& callsign, const std::string& start, const std::string& end,
                      const std::vector<LogPartner>& partners);

}  // namespace corvelan::testsupport
