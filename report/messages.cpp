#include "report/messages.h"

#include "base/failure.h"
#include "textio/print.h"

namespace corvelan {

namespace {

constexpr int kRecordChannel = 1;
constexpr int kBodyChannel = 2;
constexpr int kMessageChannel = 3;

enum Step : std::uint16_t {
  openRecords = 1,
  readRecord = 2,
  openMessage = 3,
  writeMessageHead = 4,
  copyBody = 5,
  deleteIntermediates = 6,
  joinMessages = 7,
};

// A partner field is turned into a file name in the stats directory: a
// path separator in it, or a drive letter in front ("D:EVIL"), would place
// the file elsewhere. A colon anywhere else is no name character either.
void refusePathInName(std::string_view field) {
  if (field.find_first_of("\\/:") != std::string_view::npos) raiseFailure(failure::badFileName);
}

void writeMessage(Run& run, const Text& partner) {
  ChannelTable& ch = run.channels;
  const RunContext& context = run.context;
  run.at(5, openMessage);
  ch.closeChannels({kMessageChannel});
  refusePathInName(partner);
  ch.openForWriting(kMessageChannel, joinTexts(partner, ".PMI"));

  run.at(5, writeMessageHead);
  OutputStatement(ch, kMessageChannel).printText(joinTexts("SP ", partner), ItemSeparator::lineEnd);
  const Text title = joinTexts(
      joinTexts(joinTexts(context.reportNumber, "/"), trimLeadingBlanks(context.reportSuffix)), " de CORVELAN");
  OutputStatement(ch, kMessageChannel).printText("Reporte N\xA7 ").printText(title, ItemSeparator::lineEnd);

  run.at(5, copyBody);
  ch.closeChannels({kBodyChannel});
  ch.openForReading(kBodyChannel, "MSG.TXT");
  const std::int64_t attempts = ch.fileSize(kBodyChannel);
  for (std::int64_t attempt = 1; attempt <= attempts; ++attempt) {
    if (ch.atEndOfFile(kBodyChannel)) break;
    const Text line = ch.readLine(kBodyChannel);
    OutputStatement(ch, kMessageChannel).printText(line, ItemSeparator::lineEnd);
  }
}

}  // namespace

void writePartnerMessages(Run& run) {
  ChannelTable& ch = run.channels;
  RunContext& context = run.context;
  run.at(5, openRecords);
  ch.closeAllChannels();
  ch.openForReading(kRecordChannel, "STATUS.SYS");
  const std::int64_t attempts = ch.fileSize(kRecordChannel);
  for (std::int64_t attempt = 1; attempt <= attempts; ++attempt) {
    run.at(5, readRecord);
    if (ch.atEndOfFile(kRecordChannel)) {
      run.at(5, deleteIntermediates);
      ch.closeAllChannels();
      ch.deleteFiles("STATUS.SYS");
      ch.deleteFiles("MSG.TXT");
      run.at(5, joinMessages);
      run.commands.runCommand("COPY *.PMI MAIL.IN");
      return;
    }
    context.currentLine = trimLeadingBlanks(leftPart(ch.readField(kRecordChannel), 8));
    // A name of three characters or fewer leaves a blank in the 4th place.
    if (compareTexts(columnView(context.currentLine, 4, 4), " ") == Ordering::equal) continue;
    writeMessage(run, context.currentLine);
  }
}

}  // namespace corvelan
