// Partner figures from whole logs: the sessions of the real BBSes, damaged
// lines, SSIDs, the period and the turn of the year.
#include "logreport/tally.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>

namespace corvelan::logreport {
namespace {

// The period of the tests that do not build their own.
constexpr Period kDecember{{2026, 12, 1}, {2026, 12, 31}};

// In the order the expectations list them: messages and bytes sent, messages and bytes received,
// seconds. {2, 302, 1, 421, 1} is two sent with 302 bytes, one received with 421, in one second.
struct Totals {
  long long sentMessages, sentBytes, receivedMessages, receivedBytes, seconds;
  bool operator==(const Totals&) const = default;
};
// Lets GoogleTest print the figures when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Totals& t) {
  return os << "{" << t.sentMessages << ", " << t.sentBytes << ", " << t.receivedMessages << ", "
            << t.receivedBytes << ", " << t.seconds << "}";
}

// Feeds log lines to a ForwardingTally and reads the figures back as a map that compares in one
// step. Reading them ends the open sessions, so every file has to be fed before that.
class Tally {
 public:
  explicit Tally(const Period& period = kDecember) : tally_(period) {}
  Tally& file(const char* name, std::initializer_list<const char*> lines) {
    // The name must be one that parseLogFileName accepts, since the result is used unchecked.
    // Sessions left open by an earlier file() call carry on into this one.
    tally_.beginFile(*parseLogFileName(name));
    for (const char* line : lines) tally_.addLine(line);
    return *this;
  }
  std::map<std::string, Totals> partners() {
    // Sessions still open end at their latest line. A second call changes nothing, because closed
    // sessions are passed over.
    tally_.endOfLogs();
    std::map<std::string, Totals> out;
    for (const PartnerFigures& p : tally_.partners()) {
      out[p.callsign] = Totals{p.messagesSent, p.bytesSent, p.messagesReceived, p.bytesReceived, p.seconds};
    }
    return out;
  }
  long long skipped() const { return tally_.linesSkipped(); }
  // Keeps the tally's own order, which the map of partners() would hide by sorting again.
  std::vector<PartnerFigures> list() {
    tally_.endOfLogs();
    return tally_.partners();
  }

 private:
  ForwardingTally tally_;
};

using Partners = std::map<std::string, Totals>;

TEST(Tally, CompressedForwardBetweenTwoBbses) {
  Tally t;
  t.file("fbblog26.51", {
                            "122316310800SI *** BBS Initialize",
                            "122316310900SA *** BBS Online (7.0.11)",
                            "122316320005CA EA1BBS-0",
                            "122316320005MF 101 V:EA1BBS [137]",
                            "122316320005MF 102 V:EA1BBS [165]",
                            "122316320105MW 104P F:EA1BBS T:EA4ABC@ [421] S:Reporte N\xa7 07/94 de CORVELAN",
                            "122316320105XD",
                            "122316330200SQ *** BBS Quit   (7.0.11)",
                        });
  // Sent 137 + 165 = 302 bytes, from 16:32:00 to 16:32:01. The initialize, online and quit lines
  // are not counted as skipped.
  EXPECT_EQ(t.partners(), (Partners{{"EA1BBS", {2, 302, 1, 421, 1}}}));
  EXPECT_EQ(t.skipped(), 0);
}

TEST(Tally, MblUploadAndUncompressedSessionsAddUp) {
  Tally t;
  t.file("fbblog26.51", {
                            "122316140005CA EA1BBS-0",
                            "122316140005MF 101 V:EA1BBS [38]",
                            "122316140005MF 102 V:EA1BBS [260]",
                            "122316140005MF 103 V:EA1BBS [18]",
                            "122316140505XB",
                            "122316150002CA EA1BBS-0",
                            "122316150002MS 104P F:EA1BBS T:EA4ABC@ [561] S:Reporte",
                            "122316150102XD",
                            "122316371302CA EA1BBS-0",
                            "122316371402MW 104P F:EA1BBS T:EA4ABC@ [44] S:Reporte",
                            "122316371402MF 101 V:EA1BBS [0]",
                            "122316371402XB",
                        });
  // Sent 38 + 260 + 18 + 0 = 316 bytes: the message of 0 bytes still counts as the fourth.
  // Received 561 + 44 = 605. Both MS and MW lines count as received, and both XB and XD lines end
  // a session.
  EXPECT_EQ(t.partners(), (Partners{{"EA1BBS", {4, 316, 2, 605, 5 + 1 + 1}}}));
}

TEST(Tally, ReceivedMessagesBelongToThePartnerOnTheChannel) {
  Tally t;
  t.file("fbblog26.51", {
                            "122310000002CA EA1BBS-0",
                            // A user's message forwarded by EA1BBS, and one on channel 07 without a session.
                            "122310000102MW 5P F:EA1ABC T:EA4ABC@ [100] S:Hola",
                            "122310000107MW 6P F:EA3ZZZ T:EA4ABC@ [50] S:Hola",
                            "122310000202XD",
                        });
  // The 100 bytes go to EA1BBS, connected on channel 02, and EA1ABC gets no entry. On channel 07
  // only the sender field is left to name a partner, and without a connect line EA3ZZZ has no
  // seconds.
  EXPECT_EQ(t.partners(), (Partners{{"EA1BBS", {0, 0, 1, 100, 2}}, {"EA3ZZZ", {0, 0, 1, 50, 0}}}));
}

TEST(Tally, DamagedLinesAreSkippedAndCounted) {
  Tally t;
  t.file("fbblog26.51", {
                            "122316140005CA EA4BBS-0",
                            "122316140005XD",
                            "02P F:EA4BBS T:EA1ABC@ [144] S:Reporte N\xa7 07/94 de CORVELAN",
                            "",
                            "122316140105MF 101 V:EA1BBS",
                            "123116140105MF 101 V:EA1BBS [9]",  // 31 December of 2026: fine
                            "113116140105MF 101 V:EA1BBS [9]",  // 31 November: no such day
                            "122316150002MF 102 V:EA1BBS [10]",
                        });
  // EA4BBS is listed with zeros because its connect line alone makes an entry. The messages of 9
  // and 10 bytes count for EA1BBS although it has no session here, since a sent line names its own
  // partner.
  EXPECT_EQ(t.partners(), (Partners{{"EA1BBS", {2, 19, 0, 0, 0}}, {"EA4BBS", {0, 0, 0, 0, 0}}}));
  // The line without its date and time, the empty one, the one without a size and the one of 31
  // November.
  EXPECT_EQ(t.skipped(), 4);
}

TEST(Tally, SsidsFoldIntoOnePartner) {
  Tally t;
  t.file("fbblog26.51", {
                            "122310000002CA EA1BBS-0",
                            "122310000102XB",
                            "122311000002CA EA1BBS-7",
                            "122311000302MF 1 V:EA1BBS-7 [20]",
                            "122311000402XB",
                        });
  // The SSID is dropped both from the connect lines and from the V: field, so the sessions of 1
  // and 4 seconds add up.
  EXPECT_EQ(t.partners(), (Partners{{"EA1BBS", {1, 20, 0, 0, 1 + 4}}}));
}

TEST(Tally, OnlyThePeriodCounts) {
  // A message counts by the day of its own line, a session's time by the day of its connect line.
  Tally t(Period{{2026, 12, 10}, {2026, 12, 20}});
  t.file("fbblog26.50", {
                            "120923595902CA EA1BBS-0",  // began before the period: its time does not count
                            "121000000102MF 1 V:EA1BBS [10]",
                            "121000000202XB",
                            "121012000002CA EA2BBS-0",
                            "121012000202XB",
                        });
  t.file("fbblog26.51", {
                            "122023595902CA EA3BBS-0",  // began in the period, ends after it
                            "122100000902MF 2 V:EA3BBS [30]",
                            "122100001002XB",
                            "122100000002CA EA4BBS-0",
                        });
  // EA1BBS keeps its message of the 10th but not its time. EA3BBS has 1 second before midnight and
  // 10 after it, while its message of the 21st is left out. EA4BBS connected after the period and
  // has no entry.
  EXPECT_EQ(t.partners(), (Partners{{"EA1BBS", {1, 10, 0, 0, 0}},
                                     {"EA2BBS", {0, 0, 0, 0, 2}},
                                     {"EA3BBS", {0, 0, 0, 0, 11}}}));
}

TEST(Tally, TheTurnOfTheYear) {
  // Week 0 of 2027 holds the last days of 2026 and the first of 2027; a
  // session runs across midnight and across the two files.
  const auto run = [](const Period& period) {
    Tally t(period);
    t.file("fbblog26.52", {"123123595002CA EA1BBS-0", "123123595502MF 1 V:EA1BBS [100]"});
    // The first line is of December in a file named for 2027: month and file name together put it
    // in 2026. Taken as December 2027, its message would be missing from the totals below.
    t.file("fbblog27.00", {"123123595902MF 2 V:EA1BBS [200]", "010100001002XB",
                           "010100002002CA EA2BBS-0", "010100002102MF 3 V:EA2BBS [300]", "010100003002XB"});
    return t.partners();
  };
  // From 23:59:50 to 00:00:10 are 20 seconds, all counted in December, where the session began.
  EXPECT_EQ(run(kDecember), (Partners{{"EA1BBS", {2, 300, 0, 0, 20}}}));
  // EA1BBS is absent, although its disconnect line is of January: that line alone makes no entry.
  EXPECT_EQ(run(Period{{2027, 1, 1}, {2027, 1, 31}}), (Partners{{"EA2BBS", {1, 300, 0, 0, 10}}}));
}

TEST(Tally, RestartOrANewConnectEndsASessionAtItsLastLine) {
  Tally t;
  t.file("fbblog26.51", {
                            "122310000002CA EA1BBS-0",
                            "122310000702MF 1 V:EA1BBS [10]",
                            "122310300000SI *** BBS Initialize",  // the disconnect line was never written
                            "122311000002CA EA2BBS-0",
                            "122311000302MF 2 V:EA2BBS [10]",
                            "122312000002CA EA3BBS-0",  // same channel, EA2BBS's end unseen
                            "122312000402XB",
                            "122313000005CA EA4BBS-0",
                            "122313000905XB",
                            "122313000005CA EA5BBS-0",  // clock set back: no negative time
                            "122312590005XB",
                        });
  // at() throws for a partner without an entry, so each line below also checks that there is one.
  const Partners p = t.partners();
  // Up to its message at 10:00:07, not to the restart at 10:30:00, which would give 1800 seconds.
  EXPECT_EQ(p.at("EA1BBS").seconds, 7);
  // Up to 11:00:03; the next connect on the channel comes almost an hour later.
  EXPECT_EQ(p.at("EA2BBS").seconds, 3);
  EXPECT_EQ(p.at("EA3BBS").seconds, 4);
  EXPECT_EQ(p.at("EA4BBS").seconds, 9);
  EXPECT_EQ(p.at("EA5BBS").seconds, 0);
}

TEST(Tally, PartnersInCallsignOrder) {
  Tally t;
  // Connected out of order. Digits sort before letters in byte order, and a callsign before a
  // longer one that begins with it: EA1BB, EA1BBS, EA1BBSX.
  t.file("fbblog26.51", {"122310000002CA F6FBB-0", "122310000102CA EA1BBSX-0", "122310000202CA 2E0ABC-0",
                         "122310000302CA EA1BBS-0", "122310000402CA EA1BB-0"});
  std::vector<std::string> order;
  for (const PartnerFigures& p : t.list()) order.push_back(p.callsign);
  EXPECT_THAT(order, ::testing::ElementsAre("2E0ABC", "EA1BB", "EA1BBS", "EA1BBSX", "F6FBB"));
}

TEST(Tally, Rate) {
  struct Case {
    long long sent, received, seconds, rate;
  };
  // 767 bytes in 2 seconds are 383.5, and (2 * 767 + 2) / (2 * 2) gives 384; 1 byte in 3 seconds
  // rounds down to 0. With 0 seconds the rate is 0 and nothing is divided. The last case shows
  // that sent and received bytes are added.
  const Case cases[] = {{767, 0, 2, 384}, {766, 0, 2, 383}, {0, 5, 2, 3}, {1, 0, 3, 0},
                        {100, 50, 0, 0},  {0, 0, 9, 0},     {9000000, 9000000, 1, 18000000}};
  for (const Case& c : cases) {
    PartnerFigures p;
    p.bytesSent = c.sent;
    p.bytesReceived = c.received;
    p.seconds = c.seconds;
    EXPECT_EQ(rateOf(p), c.rate) << c.sent << "+" << c.received << " in " << c.seconds;
  }
}

}  // namespace
}  // namespace corvelan::logreport
