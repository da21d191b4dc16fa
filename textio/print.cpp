/*
 * Lays out the items of one output statement as bytes on a channel, by print zones and columns.
 * The column is not kept here: zone separators and column moves ask the channel table for it after
 * earlier items are written, so a new statement goes on where the last one on that channel
 * stopped.
 */
#include "textio/print.h"

#include "base/failure.h"
#include "numbers/fixedfield.h"
#include "numbers/freeformat.h"

namespace corvelan {

namespace {

constexpr int kZoneWidth = 14;
constexpr std::string_view kLineEnd = "\r\n";
// Enough blanks for the longest column move (254) and any zone.
constexpr std::string_view kBlanks =
    "                                                                                "
    "                                                                                "
    "                                                                                "
    "                ";
static_assert(kBlanks.size() == 256);

// A count of zero or less writes nothing. One above 256 would be cut short by substr, so callers
// must stay within kBlanks.
void writeBlanks(ChannelTable& channels, int channel, int count) {
  if (count > 0) channels.writeBytes(channel, kBlanks.substr(0, static_cast<std::size_t>(count)));
}

}  // namespace

OutputStatement::OutputStatement(ChannelTable& channels, int channel) : channels_(channels), channel_(channel) {
  channels_.checkForOutput(channel_);
}

OutputStatement& OutputStatement::setFieldFormat(std::string_view format) {
  format_.emplace(format);
  return *this;
}

OutputStatement& OutputStatement::printText(std::string_view text, ItemSeparator separator) {
  if (format_) raiseFailure(failure::typeMismatch);
  channels_.writeBytes(channel_, text);
  separate(separator);
  return *this;
}

OutputStatement& OutputStatement::printNumber(double value, ItemSeparator separator) {
  if (format_) {
    // The format is parsed only when a number is printed, so items and moves before it are already
    // written when a bad one fails.
    const NumberText field = fixedFieldText(value, parseFieldFormat(*format_));
    channels_.writeBytes(channel_, field.view());
  } else {
    NumberText item = freeFormatText(value);
    item.push(' ');
    channels_.writeBytes(channel_, item.view());
  }
  separate(separator);
  return *this;
}

OutputStatement& OutputStatement::moveToColumn(int n) {
  if (n < 0) n = 0;
  // 255 itself stays, 256 becomes 1, 300 becomes 45 and 510 becomes 0, which keeps target within
  // 0..254.
  if (n > 255) n %= 255;
  const int target = n > 0 ? n - 1 : 0;
  const int position = channels_.printPosition(channel_);
  if (target < position) {
    channels_.writeBytes(channel_, kLineEnd);
    writeBlanks(channels_, channel_, target);
  } else {
    writeBlanks(channels_, channel_, target - position);
  }
  return *this;
}

void OutputStatement::separate(ItemSeparator separator) {
  switch (separator) {
    case ItemSeparator::none:
      break;
    case ItemSeparator::zone:
      // Position 13 gives one blank; position 14 has remainder 0 and gives a whole zone of 14,
      // never none.
      writeBlanks(channels_, channel_, kZoneWidth - channels_.printPosition(channel_) % kZoneWidth);
      break;
    case ItemSeparator::lineEnd:
      channels_.writeBytes(channel_, kLineEnd);
      break;
  }
}

}  // namespace corvelan
