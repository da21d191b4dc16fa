/*
 * Writes MSG.TXT from top to bottom as a sequence of output statements on the report channel. The
 * head, the banner and the period come from the run context; the rows and the totals are written
 * by the table functions, with TableTotals carrying the sums from one to the other. The step is
 * marked with run.at before each part, so the order of marks follows the order of output.
 */
#include "report/reporttext.h"

#include "report/table.h"
#include "textio/print.h"

namespace corvelan {

namespace {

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
  OutputStatement(ch, channel::kReport).printText(text, ItemSeparator::lineEnd);
}

// Statements without a line end leave the line open for the next one. A count outside 4 to 8 has
// no lead text and starts at the left edge, so "AB1" gives "A B 1 >>>*-" and then the star in
// column 44.
void writeBannerLine(ChannelTable& ch, std::string_view station) {
  const int k = bannerCount(station);
  const bool lead = k >= 4 && k <= 8;
  if (lead) OutputStatement(ch, channel::kReport).printText(kBannerLeads[k - 4].text);
  for (int j = 1; j <= k; ++j) {
    OutputStatement statement(ch, channel::kReport);
    if (j == 1 && lead) statement.moveToColumn(kBannerLeads[k - 4].column);
    statement.printText(joinTexts(columnView(station, j, j), " "));
  }
  OutputStatement(ch, channel::kReport).printText(">>>*-").moveToColumn(44).printText("*", ItemSeparator::lineEnd);
}

}  // namespace

int bannerCount(std::string_view stationCallsign) {
  int k = 0;
  for (char c : stationCallsign) {
    // Without the cast, a byte such as 0xA7 would be negative where char is signed and would end
    // the count. In "EA4ABC-1" the hyphen, 0x2D, ends it at 6.
    if (static_cast<unsigned char>(c) < 0x30) break;
    ++k;
  }
  return k > 8 ? 8 : k;
}

bool writeReportText(Run& run) {
  ChannelTable& ch = run.channels;
  const RunContext& context = run.context;
  run.at(step::ReportText::closeAll);
  ch.closeAllChannels();
  run.at(step::ReportText::openReport);
  ch.openForWriting(channel::kReport, "MSG.TXT");

  run.at(step::ReportText::writeHead);
  line(ch, "");
  line(ch, "    ****************************************");
  run.at(step::ReportText::writeBanner);
  writeBannerLine(ch, context.stationCallsign);
  line(ch, "    *--------------------------------------*");
  run.at(step::ReportText::writePeriod);
  const Text period = joinTexts(joinTexts(joinTexts("    *    Fwd entre el: ", context.periodStart), " y el "),
                                context.periodEnd);
  OutputStatement(ch, channel::kReport).printText(period).moveToColumn(44).printText("*", ItemSeparator::lineEnd);
  line(ch, "************************************************");
  line(ch, "* BBS/PMS  : Mensajes  :   Bytes   :   Rate    *");
  line(ch, "*----------+-----------+-----------+-----------*");

  TableTotals totals;
  if (!writePartnerRows(run, totals)) return false;

  run.at(step::ReportText::writeTail);
  line(ch, "*----------+-----------+-----------+-----------*");
  writeTotalsLine(run, totals);
  // Marked again because writeTotalsLine has set a step of its own.
  run.at(step::ReportText::writeTail);
  line(ch, "************************************************");
  line(ch, "/EX");
  return true;
}

}  // namespace corvelan
