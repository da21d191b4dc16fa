#include "report/messages.h"

#include <optional>
#include <string_view>

#include "base/failure.h"
#include "base/notice.h"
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

// The copy of MSG.TXT each message ends with. MSG.TXT is read once, for the
// first message, and every later message gets the same statements: no
// command runs in this stage and nothing else writes MSG.TXT, unless a
// message file is MSG.TXT itself (a link); from such a message on, MSG.TXT
// is read again for every message, as it may have changed.
class ReportBody {
 public:
  // The copy step of one message, the message file open on its channel.
  void copyInto(Run& run) {
    ChannelTable& ch = run.channels;
    run.at(step::PartnerMessages::copyBody);
    if (!readEveryTime_ && read_ && ch.mayShareFile(channel::kBody, channel::kMessage)) readEveryTime_ = true;
    if (read_ && !readEveryTime_) {
      if (!pieces_.empty()) ch.writeBytesInTurn(channel::kMessage, pieces_);
      return;
    }
    ch.closeChannels({channel::kBody});
    ch.openForReading(channel::kBody, "MSG.TXT");
    if (readEveryTime_ || ch.mayShareFile(channel::kBody, channel::kMessage)) {
      readEveryTime_ = true;
      copyLineByLine(run);
      return;
    }
    // The lines are read first and then written: reading does not change
    // what is written, and a line that cannot be read fails after the lines
    // before it are written, as when each line is written as it is read.
    // Each line is one output statement: the line, then the line end.
    std::optional<RunError> failure;
    try {
      Text line;
      readWithinFileSize(run, channel::kBody, step::PartnerMessages::copyBody, [&](std::int64_t) {
        ch.readLine(channel::kBody, line);
        pieces_.append(line);
        pieces_.append(kLineEnd);
        return true;
      });
    } catch (const RunError& e) {
      failure = e;
    }
    if (!pieces_.empty()) ch.writeBytesInTurn(channel::kMessage, pieces_);
    if (failure) throw *failure;
    read_ = true;
  }

 private:
  static constexpr std::string_view kLineEnd = "\r\n";

  // MSG.TXT open on its channel, copied line by line as it is read.
  static void copyLineByLine(Run& run) {
    ChannelTable& ch = run.channels;
    readWithinFileSize(run, channel::kBody, step::PartnerMessages::copyBody, [&](std::int64_t) {
      const Text line = ch.readLine(channel::kBody);
      OutputStatement(ch, channel::kMessage).printText(line, ItemSeparator::lineEnd);
      return true;
    });
  }

  bool read_ = false;
  bool readEveryTime_ = false;
  PiecesInTurn pieces_;
};

void writeMessage(Run& run, const Text& partner, ReportBody& body) {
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

  body.copyInto(run);
}

}  // namespace

void writePartnerMessages(Run& run) {
  ChannelTable& ch = run.channels;
  RunContext& context = run.context;
  run.at(step::PartnerMessages::openRecords);
  ch.closeAllChannels();
  ch.openForReading(channel::kRecordsRead, "STATUS.SYS");
  ReportBody body;
  const auto readRecord = [&](std::int64_t) {
    context.currentLine = trimLeadingBlanks(leftPart(ch.readField(channel::kRecordsRead), 8));
    // A name of three characters or fewer leaves a blank in the 4th place.
    if (compareTexts(columnView(context.currentLine, 4, 4), " ") != Ordering::equal) {
      writeMessage(run, context.currentLine, body);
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
  const dos::CommandOutcome joined = run.commands.runCommand("COPY *.PMI MAIL.IN");
  // No message file (every name too short for one) makes no MAIL.IN, as it
  // always did. A join that fails otherwise leaves no MAIL.IN, or an old one,
  // to hand over, and the message files would be deleted: the run stops.
  if (joined.failed() && joined.failure != failure::fileNotFound) {
    notice("COPY *.PMI MAIL.IN did not complete: " + joined.cause +
           "; the message files are kept in the stats directory");
    raiseFailure(joined.failure);
  }
}

}  // namespace corvelan
