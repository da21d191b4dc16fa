/*
 * Turns a parsed log line into a forwarding event. readForwardEvent chooses by the event letter,
 * then splits the text into words for a connection or hands it to readMessage for a message; both
 * pass callsigns through baseCallsign. The caller has to look at the returned reading first, since
 * an unreadable line can leave `out` partly filled.
 */
#include "logreport/events.h"

#include <array>

#include "base/text.h"

namespace corvelan::logreport {

namespace {

// The blank-separated words of an event text; at most the first few count.
struct Words {
  static constexpr std::size_t kMax = 8;
  std::array<std::string_view, kMax> word{};
  std::size_t count = 0;
};

// The words are views into `text`, so they last only as long as the line they were cut from. Runs
// of blanks count as one separator.
Words splitWords(std::string_view text) {
  Words w;
  std::size_t i = 0;
  while (i < text.size() && w.count < Words::kMax) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) w.word[w.count++] = text.substr(start, i - start);
  }
  return w;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// "[137]" -> 137. The BBS writes sizes of a few digits; twelve at most.
bool readSize(std::string_view word, long long& bytes) {
  // 3 to 14 characters with the brackets means 1 to 12 digits, which cannot overflow a long long.
  if (word.size() < 3 || word.size() > 14 || word.front() != '[' || word.back() != ']') return false;
  bytes = 0;
  for (char c : word.substr(1, word.size() - 2)) {
    if (c < '0' || c > '9') return false;
    bytes = bytes * 10 + (c - '0');
  }
  return true;
}

// The message fields after the event letters: a callsign field with the
// prefix `callField` ("V:" or "F:") and the size, both before any title.
EventReading readMessage(std::string_view fields, std::string_view callField, EventKind kind, ForwardEvent& out) {
  const Words w = splitWords(fields);
  // A message number must come first: "V:EA1BBS [13]" is unreadable because its first word starts
  // with V.
  if (w.count == 0 || w.word[0][0] < '0' || w.word[0][0] > '9') return EventReading::unreadable;
  bool haveCall = false, haveSize = false;
  // Ends at the first size after the callsign, or at "S:", so brackets inside a title are never
  // taken for the size.
  for (std::size_t i = 1; i < w.count && !haveSize; ++i) {
    if (startsWith(w.word[i], "S:")) break;
    if (!haveCall && startsWith(w.word[i], callField)) {
      out.callsign = baseCallsign(w.word[i].substr(callField.size()));
      haveCall = !out.callsign.empty();
    } else if (haveCall) {
      // A word that is no size, such as "T:EA4ABC@", just leaves haveSize false and the search
      // goes on.
      haveSize = readSize(w.word[i], out.bytes);
    }
  }
  if (!haveCall || !haveSize) return EventReading::unreadable;
  out.kind = kind;
  return EventReading::event;
}

}  // namespace

std::string baseCallsign(std::string_view callsign) {
  // Without a dash, find gives npos and substr keeps the whole text.
  const std::size_t dash = callsign.find('-');
  const std::string_view base = callsign.substr(0, dash);
  if (base.empty() || base.size() > 12) return std::string();
  std::string upper(base);
  for (char& c : upper) {
    c = upperCase(c);
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::string();
  }
  return upper;
}

EventReading readForwardEvent(const LogLine& line, ForwardEvent& out) {
  out.callsign.clear();
  out.bytes = 0;
  const std::string_view text = line.text;
  switch (line.event) {
    case 'C': {
      // The port letter, then the callsign.
      const Words w = splitWords(text);
      if (w.count < 2 || w.word[0].size() != 1) return EventReading::unreadable;
      out.callsign = baseCallsign(w.word[1]);
      if (out.callsign.empty()) return EventReading::unreadable;
      out.kind = EventKind::connect;
      return EventReading::event;
    }
    case 'X':
      out.kind = EventKind::disconnect;
      return EventReading::event;
    case 'S':
      if (startsWith(text, "I") || startsWith(text, "Q")) {
        out.kind = EventKind::restart;
        return EventReading::event;
      }
      return EventReading::other;
    case 'M':
      // The blank is part of the match, so a longer word starting with the same letter is not
      // taken for a message.
      if (startsWith(text, "F ") || startsWith(text, "> ")) {
        return readMessage(text.substr(2), "V:", EventKind::sent, out);
      }
      if (startsWith(text, "W ") || startsWith(text, "S ") || startsWith(text, "< ")) {
        return readMessage(text.substr(2), "F:", EventKind::received, out);
      }
      return EventReading::other;
    default:
      return EventReading::other;
  }
}

}  // namespace corvelan::logreport
