/*
 * Puts one partner record on the caller's channel as a single line; opening and closing that
 * channel stay with the caller.
 */
#include "stats/records.h"

#include "textio/print.h"

namespace corvelan {

void writePartnerRecord(ChannelTable& channels, int channel, const PartnerRecord& record) {
  OutputStatement(channels, channel)
      .printText(record.name, ItemSeparator::zone)
      .printNumber(record.messages, ItemSeparator::zone)
      .printNumber(record.bytes, ItemSeparator::zone)
      .printNumber(record.rate, ItemSeparator::lineEnd);
}

}  // namespace corvelan
