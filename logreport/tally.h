// The forwarding figures of every partner over the reporting period, taken
// from the system log lines in the order the BBS wrote them.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "logreport/calendar.h"
#include "logreport/events.h"
#include "logreport/logname.h"

namespace corvelan::logreport {

struct PartnerFigures {
  std::string callsign;  // without SSID
  long long messagesSent = 0, bytesSent = 0;
  long long messagesReceived = 0, bytesReceived = 0;
  // Connected time of the partner's sessions that began in the period, from
  // the connect line to the disconnect line on the same channel.
  long long seconds = 0;
};

// Bytes sent and received per connected second, rounded half up; 0 without
// connected time.
long long rateOf(const PartnerFigures& p);

class ForwardingTally {
 public:
  explicit ForwardingTally(const Period& period) : period_(period) {}

  // The lines that follow come from this file; its name gives their year.
  void beginFile(const LogFileName& file) { file_ = file; }
  // One log line without its line end.
  void addLine(std::string_view line);
  // Ends the sessions still open after the last line.
  void endOfLogs();

  std::vector<PartnerFigures> partners() const;  // in byte order of the callsigns
  long long linesSkipped() const { return skipped_; }

 private:
  struct Session {
    bool open = false;
    bool inPeriod = false;  // began in the period: its time counts
    std::string callsign;
    long long start = 0, last = 0;  // seconds of the connect line and of the latest line
  };

  PartnerFigures& partner(const std::string& callsign);
  void endSession(Session& s, long long end);

  Period period_;
  LogFileName file_;
  std::map<std::string, PartnerFigures> partners_;
  std::array<Session, 100> sessions_{};  // by channel
  ForwardEvent event_;
  long long skipped_ = 0;
};

}  // namespace corvelan::logreport
