// Log lines and their forwarding meaning, on lines the BBS wrote.
#include "logreport/events.h"

#include <gtest/gtest.h>

#include "logreport/logline.h"

namespace corvelan::logreport {
namespace {

// Twelve digits come before the event letter, two each for month, day, hour, minute, second and
// channel. The text starts right after the letter, so its first character here is the W of "MW".
TEST(LogLine, FixedFields) {
  const auto l = parseLogLine("122316320105MW 104P F:EA1BBS T:EA4ABC@ [421] S:Reporte");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->month, 12);
  EXPECT_EQ(l->day, 23);
  EXPECT_EQ(l->hour, 16);
  EXPECT_EQ(l->minute, 32);
  EXPECT_EQ(l->second, 1);
  EXPECT_EQ(l->channel, 5);
  EXPECT_EQ(l->event, 'M');
  EXPECT_EQ(l->text, "W 104P F:EA1BBS T:EA4ABC@ [421] S:Reporte");
}

TEST(LogLine, DamagedLinesAreNotRead) {
  // Each entry breaks one rule: a line cut before its channel or its event letter, a letter O
  // among the digits, month 13 or 00, day 32, hour 24, minute 60, second 60, and an event letter
  // that is a blank or lower case.
  for (const char* damaged : {
           "02P F:EA4BBS T:EA1ABC@ [144] S:Reporte N\xa7 07/94 de CORVELAN",  // overwritten start
           "", "1223163200", "122316320005", "1223163200O5CA EA1BBS-0", "132316320005CA EA1BBS-0",
           "003116320005CA EA1BBS-0", "123216320005CA EA1BBS-0", "122324000005XD", "122316600005XD",
           "122316326005XD", "122316320005 XD", "122316320005xD",
       }) {
    EXPECT_FALSE(parseLogLine(damaged)) << damaged;
  }
}

// For a line that is no event, the kind, callsign and bytes in the table are fillers and are not
// compared.
TEST(ForwardEvents, RealLines) {
  struct Case {
    const char* line;
    EventReading reading;
    EventKind kind;
    const char* callsign;
    long long bytes;
  };
  using R = EventReading;
  using K = EventKind;
  // The "MS" line has "[9]" in its title, yet 561 must win because it stands before "S:". In the
  // last line the only brackets are in the title, so no size is found. "[0]" is a valid size,
  // while "[13x]" is not.
  const Case cases[] = {
      {"122316310800SI *** BBS Initialize", R::event, K::restart, "", 0},
      {"122316330200SQ *** BBS Quit   (7.0.11)", R::event, K::restart, "", 0},
      {"122316310900SA *** BBS Online (7.0.11)", R::other, K::connect, "", 0},
      {"122316320005CA EA1BBS-0", R::event, K::connect, "EA1BBS", 0},
      {"122316320005CB FC1NOU-0 VIA F6FNL-5", R::event, K::connect, "FC1NOU", 0},
      {"122316320005Cb ea1bbs-12", R::event, K::connect, "EA1BBS", 0},
      {"122316320105XD", R::event, K::disconnect, "", 0},
      {"122316320102XB", R::event, K::disconnect, "", 0},
      {"122316320005MF 101 V:EA1BBS [137]", R::event, K::sent, "EA1BBS", 137},
      {"122316371402MF 101 V:EA1BBS [0]", R::event, K::sent, "EA1BBS", 0},
      {"122316371402M> 7 V:EA1BBS-3 [38]", R::event, K::sent, "EA1BBS", 38},
      {"122316320105MW 104P F:EA1BBS T:EA4ABC@ [421] S:Reporte N\xa7 07/94 de CORVELAN", R::event, K::received,
       "EA1BBS", 421},
      {"122316150002MS 104P F:EA1BBS T:EA4ABC@ [561] S:Reporte [9] x", R::event, K::received, "EA1BBS", 561},
      {"122316150002M< 12B F:EA1ABC T:ALL@ALL [118] S:Boletin", R::event, K::received, "EA1ABC", 118},
      {"122316150002MR 64072", R::other, K::connect, "", 0},
      {"122316150002MN B:101_EA4BBS V:EA1BBS", R::other, K::connect, "", 0},
      {"122316150002Y something", R::other, K::connect, "", 0},
      {"122316320005C", R::unreadable, K::connect, "", 0},
      {"122316320005CA EA1BBS/P", R::unreadable, K::connect, "", 0},
      {"122316320005MF 101 V:EA1BBS", R::unreadable, K::connect, "", 0},
      {"122316320005MF 101 V:EA1BBS [13x]", R::unreadable, K::connect, "", 0},
      {"122316320005MF V:EA1BBS [13]", R::unreadable, K::connect, "", 0},
      {"122316150002MW 104P F:EA1BBS T:EA4ABC@ S:Sin [tamano]", R::unreadable, K::connect, "", 0},
  };
  for (const Case& c : cases) {
    const auto line = parseLogLine(c.line);
    // ASSERT rather than EXPECT, because the optional is dereferenced just below.
    ASSERT_TRUE(line) << c.line;
    ForwardEvent e;
    EXPECT_EQ(readForwardEvent(*line, e), c.reading) << c.line;
    // readForwardEvent promises the contents of `e` only for an event, so nothing more is checked
    // for the other readings.
    if (c.reading != EventReading::event) continue;
    EXPECT_EQ(e.kind, c.kind) << c.line;
    EXPECT_EQ(e.callsign, c.callsign) << c.line;
    EXPECT_EQ(e.bytes, c.bytes) << c.line;
  }
}

// The refused cases are an empty base before the dash, a byte that is neither letter nor digit,
// and thirteen letters, one over the limit.
TEST(ForwardEvents, BaseCallsign) {
  EXPECT_EQ(baseCallsign("EA1BBS-0"), "EA1BBS");
  EXPECT_EQ(baseCallsign("ea4abc"), "EA4ABC");
  EXPECT_EQ(baseCallsign("F6FBB-15"), "F6FBB");
  EXPECT_EQ(baseCallsign("-1"), "");
  EXPECT_EQ(baseCallsign("EA4\xa7"), "");
  EXPECT_EQ(baseCallsign("ABCDEFGHIJKLM"), "");
}

}  // namespace
}  // namespace corvelan::logreport
