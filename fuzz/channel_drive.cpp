/*
 * Feeds the same bytes to a channel table and to a ReferenceReader, and aborts through FUZZ_CHECK
 * at the first difference. The bytes go to a scratch file that is opened on channel 1, and the two
 * readers then advance in step, one read at a time. Helpers turn a thrown RunError into a
 * ReadOutcome, so failures are compared with == just as texts are.
 */
#include "fuzz/channel_drive.h"

#include <optional>
#include <string>

#include "base/failure.h"
#include "dos/drives.h"
#include "dos/filesystem.h"
#include "fuzz/harness.h"
#include "fuzz/reference_reader.h"
#include "textio/channels.h"

namespace corvelan::fuzz {

namespace {

// A scratch directory mapped as drive C:, holding the file read.
class ChannelDrive {
 public:
  ChannelDrive() : drives_(dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=" + root_.path()}, root_.path())) {}
  void put(std::string_view bytes) const { writeWholeFile(root_.below("input.txt"), bytes); }
  const dos::Drives& drives() const { return drives_; }

 private:
  // Must stay declared before drives_: members are initialised in this order, and the constructor
  // maps the drive to this directory's path.
  ScratchDirectory root_;
  dos::Drives drives_;
};

ReadOutcome readWith(ChannelTable& channels, bool field) {
  try {
    return ReadOutcome{field ? channels.readField(1) : channels.readLine(1), 0};
  } catch (const RunError& e) {
    FUZZ_CHECK(isTableFailure(e.failure()));
    // The text is left empty, as in the reference's failed outcomes, so that equal failure numbers
    // compare equal.
    return ReadOutcome{std::string(), e.failure().number};
  }
}

// A nextLine: the line, or nothing at the end of the data.
std::optional<ReadOutcome> nextLineOf(ChannelTable& channels) {
  try {
    std::string_view line;
    std::string storage;
    if (!channels.nextLine(1, line, storage)) return std::nullopt;
    return ReadOutcome{std::string(line), 0};
  } catch (const RunError& e) {
    FUZZ_CHECK(isTableFailure(e.failure()));
    return ReadOutcome{std::string(), e.failure().number};
  }
}

}  // namespace

void readToTheEnd(std::string_view file, std::uint64_t fieldReads, bool nextLines) {
  static const ChannelDrive drive;
  drive.put(file);
  ChannelTable channels(dos::hostFileSystem(), drive.drives());
  channels.openForReading(1, "INPUT.TXT");
  ReferenceReader reference(file);
  bool ended = false;
  // Every read takes at least one byte or fails, so the reading ends in time.
  for (std::size_t attempt = 0; attempt <= file.size() + 1 && !ended; ++attempt) {
    // The remainder keeps the shift below 64 and repeats the pattern: with fieldReads 5, reads 0,
    // 2, 64 and 66 are fields.
    const bool field = (fieldReads >> (attempt % 64)) & 1;
    if (nextLines && !field) {
      const std::optional<ReadOutcome> got = nextLineOf(channels);
      // Compared before reference.readLine() below moves the reference on.
      FUZZ_CHECK(got.has_value() != reference.atEnd());
      if (!got) {
        FUZZ_CHECK(channels.atEndOfFile(1));
        ended = true;
        continue;
      }
      FUZZ_CHECK(*got == reference.readLine());
      FUZZ_CHECK(got->failure == 0 || got->failure == failure::illegalFunctionCall);
      ended = got->failure != 0;
      FUZZ_CHECK(got->text.find('\x1A') == std::string::npos && got->text.find('\0') == std::string::npos);
      continue;
    }
    const bool atEnd = channels.atEndOfFile(1);
    FUZZ_CHECK(atEnd == reference.atEnd());
    const ReadOutcome got = readWith(channels, field);
    FUZZ_CHECK(got == (field ? reference.readField() : reference.readLine()));
    if (got.failure != 0) {
      const bool pastEnd = got.failure == failure::inputPastEndOfFile;
      FUZZ_CHECK(pastEnd || got.failure == failure::illegalFunctionCall);
      // A line read runs past the end exactly when the end test said so. A field read may also do
      // it on data of spaces alone, which it skips first.
      FUZZ_CHECK(field || pastEnd == atEnd);
      ended = true;
      continue;
    }
    FUZZ_CHECK(got.text.size() <= 32766);
    FUZZ_CHECK(got.text.find('\x1A') == std::string::npos);
    FUZZ_CHECK(field || got.text.find('\0') == std::string::npos);
  }
  FUZZ_CHECK(ended);
  channels.closeAllChannels();
}

}  // namespace corvelan::fuzz
