// LOG.T read back the way the partner scan reads it: fixed windows of
// fixed lines, the partner name from column 3 of every line.
#include "logreport/layout.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace corvelan::logreport {
namespace {

// Cuts the text at each CR LF and drops the line ends. A bare LF would stay inside its line and
// upset the column checks; empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t crlf = text.find("\r\n"); crlf != std::string::npos; crlf = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, crlf - start));
    start = crlf + 2;
  }
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

// Columns a-b, shorter or empty when the line is.
std::string window(const std::string& line, int a, int b) {
  // Columns count from 1 and both ends belong to the window: 26 to 33 becomes offset 25 and length
  // 8.
  const std::size_t from = static_cast<std::size_t>(a - 1);
  return from >= line.size() ? std::string() : line.substr(from, static_cast<std::size_t>(b - a + 1));
}

// A figure window: blanks then digits, read with its blanks passed over.
long long figure(const std::string& line, int a, int b) {
  const std::string w = window(line, a, b);
  // window() lets a line end early, but a figure must fill its whole width.
  EXPECT_EQ(w.size(), static_cast<std::size_t>(b - a + 1)) << line;
  const std::size_t first = w.find_first_not_of(' ');
  EXPECT_NE(first, std::string::npos) << "empty figure in " << line;
  // EXPECT_NE does not leave the function, and substr from npos would throw. No window of blanks
  // and digits can read as -1.
  if (first == std::string::npos) return -1;
  // stoll stops quietly at the first character that is no digit and would read "12x" as 12.
  EXPECT_EQ(w.substr(first).find_first_not_of("0123456789"), std::string::npos) << line;
  return std::stoll(w.substr(first));
}

struct Read {
  long long sentMessages, sentBytes, receivedMessages, receivedBytes, rate;
  bool operator==(const Read&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Read& r) {
  return os << r.sentMessages << " " << r.sentBytes << " " << r.receivedMessages << " " << r.receivedBytes << " "
            << r.rate;
}

// Checks the shape of the whole line before taking the figures out of it. The widths of 5, 7, 5, 7
// and 5 columns set the largest figures, 99999 and 9999999.
Read readPartnerLine(const std::string& line) {
  // Outside the name and the five figure windows nothing but blanks.
  for (std::size_t i = 0; i < line.size(); ++i) {
    const int column = static_cast<int>(i) + 1;
    const bool inFigure = (column >= 16 && column <= 20) || (column >= 26 && column <= 32) ||
                          (column >= 40 && column <= 44) || (column >= 50 && column <= 56) ||
                          (column >= 63 && column <= 67);
    const bool inName = column >= 3 && column <= 14;
    if (!inFigure && !inName) {
      EXPECT_EQ(line[i], ' ') << "column " << column << " of " << line;
    }
  }
  // The rate ends in column 67, so a trailing blank fails here just as a short line does.
  EXPECT_EQ(line.size(), 67u) << line;
  return Read{figure(line, 16, 20), figure(line, 26, 32), figure(line, 40, 44), figure(line, 50, 56),
              figure(line, 63, 67)};
}

PartnerFigures partner(const char* call, long long ms, long long bs, long long mr, long long br, long long secs) {
  PartnerFigures p;
  p.callsign = call;
  p.messagesSent = ms;
  p.bytesSent = bs;
  p.messagesReceived = mr;
  p.bytesReceived = br;
  p.seconds = secs;
  return p;
}

TEST(LogReportText, HeaderAndPartnersAtTheScannedColumns) {
  ReportHeading heading{"EA4BBS", Period{{2026, 11, 1}, {2026, 11, 30}}, 5, 3};
  // The rate is all bytes over the seconds. EA1BBS gives (302 + 421) / 2 = 361.5, written 362; 2
  // bytes in 100 seconds give 0, and so do 0 seconds. The twelve-letter name fills columns 3 to 14
  // to the last one.
  const std::vector<PartnerFigures> partners = {
      partner("EA1BBS", 3, 302, 1, 421, 2),   partner("EA4ABC", 0, 0, 0, 0, 0),
      partner("F6FBB", 12345, 1234567, 99999, 9999999, 1),  partner("4X1AB", 1, 1, 1, 1, 100),
      partner("ABCDEFGHIJKL", 7, 8, 9, 10, 1),
  };
  const std::vector<std::string> lines = linesOf(logReportText(heading, partners));

  // The window is eight wide and the callsign six, so equality also shows that the line ends right
  // after it.
  EXPECT_EQ(window(lines[1], 26, 33), "EA4BBS");
  EXPECT_EQ(window(lines[5], 40, 44), "01/11");
  EXPECT_EQ(window(lines[5], 49, 53), "30/11");

  // Partner lines come last, one for each partner in the order given; whatever stands before them
  // is header.
  const std::size_t header = lines.size() - partners.size();
  for (std::size_t i = 0; i < header; ++i) {
    // No header line can be taken for a partner: column 3 never starts a name.
    EXPECT_EQ(window(lines[i], 1, 3), "===") << lines[i];
  }
  // F6FBB's rate of 11234566 B/s does not fit its five columns.
  const Read expected[] = {{3, 302, 1, 421, 362}, {0, 0, 0, 0, 0}, {12345, 1234567, 99999, 9999999, 99999},
                           {1, 1, 1, 1, 0},       {7, 8, 9, 10, 18}};
  for (std::size_t i = 0; i < partners.size(); ++i) {
    const std::string& line = lines[header + i];
    EXPECT_EQ(window(line, 3, 2 + static_cast<int>(partners[i].callsign.size())), partners[i].callsign) << line;
    EXPECT_EQ(readPartnerLine(line), expected[i]) << line;
  }
}

// The rate comes from the true byte counts, not the capped ones: (10000000 + 98765432) / 1000 =
// 108765, too wide for five columns. From the capped counts it would be about 20000 and would fit.
TEST(LogReportText, FiguresTooWideAreCappedAndReported) {
  ReportHeading heading{"EA4BBS", Period{{2026, 11, 1}, {2026, 11, 30}}, 1, 0};
  std::vector<CappedFigure> capped;
  const std::string text =
      logReportText(heading, {partner("EA1BBS", 100000, 10000000, 123456, 98765432, 1000)}, &capped);
  const std::vector<std::string> lines = linesOf(text);
  EXPECT_EQ(readPartnerLine(lines.back()), (Read{99999, 9999999, 99999, 9999999, 99999}));
  // An ASSERT, because the lines below index into the list. Its entries follow the order of the
  // columns.
  ASSERT_EQ(capped.size(), 5u);
  EXPECT_EQ(capped[0].what, "messages sent");
  EXPECT_EQ(capped[0].value, 100000);
  EXPECT_EQ(capped[3].what, "bytes received");
  EXPECT_EQ(capped[3].value, 98765432);
  EXPECT_EQ(capped[4].what, "rate");
  EXPECT_EQ(capped[4].value, 108765);
}

// A station of ten characters is cut to eight. substr(25) runs to the end of the line, so nothing
// may follow the cut name.
TEST(LogReportText, NoPartnersAndLongStation) {
  ReportHeading heading{"EA4BBSLONG", Period{{2026, 2, 1}, {2026, 2, 28}}, 0, 0};
  const std::vector<std::string> lines = linesOf(logReportText(heading, {}));
  EXPECT_EQ(lines[1].substr(25), "EA4BBSLO");
  EXPECT_EQ(window(lines[5], 40, 53), "01/02 to 28/02");
  for (const std::string& line : lines) EXPECT_EQ(window(line, 1, 3), "===");
}

}  // namespace
}  // namespace corvelan::logreport
