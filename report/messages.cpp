#include "report/messages.h"

#include "base/failure.h"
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
  const std::int64_t attempts = ch.fileSize(channel::kBody);
  for (std::int64_t attempt = 1; attempt <= attempts; ++attempt) {
    if (ch.atEndOfFile(channel::kBody)) break;
    const Text line = ch.readLine(channel::kBody);
    OutputStatement(ch, channel::kMessage).printText(line, ItemSeparator::lineEnd);
  }
}

}  // namespace

void writePartnerMessages(Run& run) {
  ChannelTable& ch = run.channels;
  RunContext& context = run.context;
  run.at(step::PartnerMessages::openRecords);
  ch.closeAllChannels();
  ch.openForReading(channel::kRecordsRead, "STATUS.SYS");
  const std::int64_t attempts = ch.fileSize(channel::kRecordsRead);
  for (std::int64_t attempt = 1; attempt <= attempts; ++attempt) {
    run.at(step::PartnerMessages::readRecord);
    if (ch.atEndOfFile(channel::kRecordsRead)) {
      run.at(step::PartnerMessages::deleteIntermediates);
      ch.closeAllChannels();
      ch.deleteFiles("STATUS.SYS");
      ch.deleteFiles("MSG.TXT");
      run.at(step::PartnerMessages::joinMessages);
      run.commands.runCommand("COPY *.PMI MAIL.IN");
      return;
    }
    context.currentLine = trimLeadingBlanks(leftPart(ch.readField(channel::kRecordsRead), 8));
    // A name of three characters or fewer leaves a blank in the 4th place.
    if (compareTexts(columnView(context.currentLine, 4, 4), " ") == Ordering::equal) continue;
    writeMessage(run, context.currentLine);
  }
}

}  // namespace corvelan
