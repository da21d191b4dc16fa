// The partner record file STATUS.SYS: one line per partner found in LOG.T,
// written in 14-column print zones with numbers in free format.
#pragma once

#include "base/text.h"
#include "textio/channels.h"

namespace corvelan {

struct PartnerRecord {
  Text name;
  double messages = 0;
  double bytes = 0;
  double rate = 0;
};

// One output statement: the name, messages and bytes each followed by the
// zone separator, the rate followed by the line end.
void writePartnerRecord(ChannelTable& channels, int channel, const PartnerRecord& record);

}  // namespace corvelan
