// What a log line means for forwarding: a connection opened or closed on a
// channel, a message sent to or received from a partner, a restart of the
// BBS.
#pragma once

#include <string>
#include <string_view>

#include "logreport/logline.h"

namespace corvelan::logreport {

enum class EventKind {
  connect,     // "C<port> CALL-SSID [VIA ...]"
  disconnect,  // "X<why>"
  sent,        // "MF n V:CALL [size]", "M> n V:CALL [size]"
  received,    // "MW|MS|M< nT F:CALL T:TO@ROUTE [size] S:title"
  restart,     // "SI" (initialize) and "SQ" (quit): every connection is over
};

struct ForwardEvent {
  EventKind kind = EventKind::connect;
  std::string callsign;  // connect: the caller or called; sent: V:; received: F:
  long long bytes = 0;   // the bracketed size of a sent or received message
};

enum class EventReading {
  event,       // `out` holds the event
  other,       // a readable line that does not concern forwarding
  unreadable,  // a forwarding line whose fields cannot be read
};

EventReading readForwardEvent(const LogLine& line, ForwardEvent& out);

// A callsign without its SSID, upper case: "ea1bbs-0" -> "EA1BBS". Empty
// when the base is not 1 to 12 letters and digits.
std::string baseCallsign(std::string_view callsign);

}  // namespace corvelan::logreport
