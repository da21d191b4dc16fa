#include "report/reporttext.h"

#include "report/table.h"
#include "textio/print.h"

namespace corvelan {

namespace {

constexpr int kReportChannel = 3;

enum Step : std::uint16_t {
  closeAll = 1,
  openReport = 2,
  writeHead = 3,
  writeBanner = 4,
  writePeriod = 5,
  writeTail = 30,
};

struct BannerLead {
  std::string_view text;
  int column;  // of the first spelled character
};

// The text written before the spelled callsign, for K from 4 to 8.
constexpr BannerLead kBannerLeads[] = {
    {"    *     -*<<< B B S", 26},
    {"    *    -*<<< B B S", 25},
    {"    *   -*<<< B B S", 24},
    {"    *   -*<<< B B S", 22},
    {"    *  -*<<< B B S", 20},
};

void line(ChannelTable& ch, std::string_view text) {
  OutputStatement(ch, kReportChannel).printText(text, ItemSeparator::lineEnd);
}

void writeBannerLine(ChannelTable& ch, std::string_view station) {
  const int k = bannerCount(station);
  const bool lead = k >= 4 && k <= 8;
  if (lead) OutputStatement(ch, kReportChannel).printText(kBannerLeads[k - 4].text);
  for (int j = 1; j <= k; ++j) {
    OutputStatement statement(ch, kReportChannel);
    if (j == 1 && lead) statement.moveToColumn(kBannerLeads[k - 4].column);
    statement.printText(joinTexts(columnView(station, j, j), " "));
  }
  OutputStatement(ch, kReportChannel).printText(">>>*-").moveToColumn(44).printText("*", ItemSeparator::lineEnd);
}

}  // namespace

int bannerCount(std::string_view stationCallsign) {
  int k = 0;
  for (char c : stationCallsign) {
    if (static_cast<unsigned char>(c) < 0x30) break;
    ++k;
  }
  return k > 8 ? 8 : k;
}

bool writeReportText(Run& run) {
  ChannelTable& ch = run.channels;
  const RunContext& context = run.context;
  run.at(4, closeAll);
  ch.closeAllChannels();
  run.at(4, openReport);
  ch.openForWriting(kReportChannel, "MSG.TXT");

  run.at(4, writeHead);
  line(ch, "");
  line(ch, "    ****************************************");
  run.at(4, writeBanner);
  writeBannerLine(ch, context.stationCallsign);
  line(ch, "    *--------------------------------------*");
  run.at(4, writePeriod);
  const Text period = joinTexts(joinTexts(joinTexts("    *    Fwd entre el: ", context.periodStart), " y el "),
                                context.periodEnd);
  OutputStatement(ch, kReportChannel).printText(period).moveToColumn(44).printText("*", ItemSeparator::lineEnd);
  line(ch, "************************************************");
  line(ch, "* BBS/PMS  : Mensajes  :   Bytes   :   Rate    *");
  line(ch, "*----------+-----------+-----------+-----------*");

  TableTotals totals;
  if (!writePartnerRows(run, totals)) return false;

  run.at(4, writeTail);
  line(ch, "*----------+-----------+-----------+-----------*");
  writeTotalsLine(run, totals);
  run.at(4, writeTail);
  line(ch, "************************************************");
  line(ch, "/EX");
  return true;
}

}  // namespace corvelan
