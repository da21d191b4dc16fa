#include "report/messages.h"

#include "base/failure.h"
#include "stage/reading.h"
#include "textio/print.h"

namespace corvelan {

namespace {

// A partner field is turned into a file name in the stats directory: a
// path separator in it, or a drive letter in front ("D:EVIL"), would place
// the file elsewhere. A colon anywhere else is no name character either.
void refusePathInName(std::string_view field) {
  if (field.find_first_of("\\/:") != std::string_view::npos) raiseFailure(failure::badFileName);
}

void writeMessage(Run& run, const Text& partner) {
  ChannelTable& ch = run.channels;
  const RunContext& context = run.context;
  run.at(step::PartnerMessages::openMessage);
  ch.closeChannels({channel::kMessage});
  refusePathInName(partner);
  ch.openForWriting(channel::kMessage, joinTexts(partner, ".PMI"));

  run.at(step::PartnerMessages::writeMessageHead);
  OutputStatement(ch, channel::kMessage).printText(joinTexts("SP ", partner), ItemSeparator::lineEnd);
  const Text title = joinTexts(
      joinTexts(joinTexts(context.reportNumber, "/"), trimLeadingBlanks(context.reportSuffix)), " de CORVELAN");
  OutputStatement(ch, channel::kMessage).printText("Reporte N\xA7 ").printText(title, ItemSeparator::lineEnd);

  run.at(step::PartnerMessages::copyBody);
  ch.closeChannels({channel::kBody});
  ch.openForReading(channel::kBody, "MSG.TXT");
  readWithinFileSize(run, channel::kBody, step::PartnerMessages::copyBody, [&](std::int64_t) {
    const Text line = ch.readLine(channel::kBody);
    OutputStatement(ch, channel::kMessage).printText(line, ItemSeparator::lineEnd);
    return true;
  });
}

}  // namespace

void writePartnerMessages(Run& run) {
  ChannelTable& ch = run.channels;
  RunContext& context = run.context;
  run.at(step::PartnerMessages::openRecords);
  ch.closeAllChannels();
  ch.openForReading(channel::kRecordsRead, "STATUS.SYS");
  const auto readRecord = [&](std::int64_t) {
    context.currentLine = trimLeadingBlanks(leftPart(ch.readField(channel::kRecordsRead), 8));
    // A name of three characters or fewer leaves a blank in the 4th place.
    if (compareTexts(columnView(context.currentLine, 4, 4), " ") != Ordering::equal) {
      writeMessage(run, context.currentLine);
    }
    return true;
  };
  // Attempts that run out before the end is seen delete nothing and join
  // nothing.
  if (readWithinFileSize(run, channel::kRecordsRead, step::PartnerMessages::readRecord, readRecord) !=
      ReadingEnd::endOfFile) {
    return;
  }
  run.at(step::PartnerMessages::deleteIntermediates);
  ch.closeAllChannels();
  ch.deleteFiles("STATUS.SYS");
  ch.deleteFiles("MSG.TXT");
  run.at(step::PartnerMessages::joinMessages);
  run.commands.runCommand("COPY *.PMI MAIL.IN");
}

}  // namespace corvelan
