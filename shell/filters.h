// FIND, SORT and MORE: the DOS filters, on standard input or the files
// named. FIND sets the errorlevel: 0 found, 1 not found, 2 an error.
#pragma once

#include "shell/commandcontext.h"

namespace corvelan::shell {

void findText(CommandContext& context, const CommandLine& command);
void sortLines(CommandContext& context, const CommandLine& command);
void showMore(CommandContext& context, const CommandLine& command);

}  // namespace corvelan::shell
