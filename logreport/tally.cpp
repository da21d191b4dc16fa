#include "logreport/tally.h"

#include "logreport/logline.h"

namespace corvelan::logreport {

long long rateOf(const PartnerFigures& p) {
  if (p.seconds <= 0) return 0;
  const long long bytes = p.bytesSent + p.bytesReceived;
  return (2 * bytes + p.seconds) / (2 * p.seconds);
}

PartnerFigures& ForwardingTally::partner(const std::string& callsign) {
  auto it = partners_.find(callsign);
  if (it == partners_.end()) {
    it = partners_.emplace(callsign, PartnerFigures{}).first;
    it->second.callsign = callsign;
  }
  return it->second;
}

void ForwardingTally::endSession(Session& s, long long end) {
  if (!s.open) return;
  s.open = false;
  // A clock set back during a session gives no time rather than a negative one.
  if (s.inPeriod && end > s.start) partner(s.callsign).seconds += end - s.start;
}

void ForwardingTally::addLine(std::string_view text) {
  const std::optional<LogLine> line = parseLogLine(text);
  if (!line) {
    ++skipped_;
    return;
  }
  const Date date{yearOfLine(file_, line->month), line->month, line->day};
  if (!isValidDate(date)) {
    ++skipped_;
    return;
  }
  const long long at = dayNumber(date) * 86400 + line->hour * 3600 + line->minute * 60 + line->second;
  Session& session = sessions_[static_cast<std::size_t>(line->channel)];
  const EventReading reading = readForwardEvent(*line, event_);
  if (reading == EventReading::unreadable) ++skipped_;
  // Every other line on the channel shows its session still going.
  const bool connect = reading == EventReading::event && event_.kind == EventKind::connect;
  if (session.open && !connect) session.last = at;
  if (reading != EventReading::event) return;

  const bool inPeriod = period_.contains(date);
  switch (event_.kind) {
    case EventKind::restart:
      for (Session& s : sessions_) endSession(s, s.last);
      break;
    case EventKind::connect:
      // A connect line on a busy channel: the earlier session ended unseen.
      endSession(session, session.last);
      session.open = true;
      session.inPeriod = inPeriod;
      session.callsign = event_.callsign;
      session.start = session.last = at;
      if (inPeriod) partner(event_.callsign);
      break;
    case EventKind::disconnect:
      endSession(session, at);
      break;
    case EventKind::sent:
      if (inPeriod) {
        PartnerFigures& p = partner(event_.callsign);
        ++p.messagesSent;
        p.bytesSent += event_.bytes;
      }
      break;
    case EventKind::received:
      if (inPeriod) {
        // The partner is the station connected on this channel; the sender
        // field names it only when the connect line was not seen.
        PartnerFigures& p = partner(session.open ? session.callsign : event_.callsign);
        ++p.messagesReceived;
        p.bytesReceived += event_.bytes;
      }
      break;
  }
}

void ForwardingTally::endOfLogs() {
  for (Session& s : sessions_) endSession(s, s.last);
}

std::vector<PartnerFigures> ForwardingTally::partners() const {
  std::vector<PartnerFigures> out;
  out.reserve(partners_.size());
  for (const auto& entry : partners_) out.push_back(entry.second);
  return out;
}

}  // namespace corvelan::logreport
