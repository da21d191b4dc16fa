// Stage 5, the partner messages: one message file per record of STATUS.SYS
// whose partner field is long enough, joined into the mail import file
// MAIL.IN by the command interpreter.
#pragma once

#include "stage/run.h"

namespace corvelan {

void writePartnerMessages(Run& run);

}  // namespace corvelan
