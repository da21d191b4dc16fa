// MOVE, XCOPY and DELTREE: the DOS programs that move files, copy trees
// and delete them. MOVE and XCOPY set the errorlevel as the DOS programs
// do; DELTREE sets it to 0.
#pragma once

#include "shell/commandcontext.h"

namespace corvelan::shell {

void moveFiles(CommandContext& context, const CommandLine& command);
void copyTree(CommandContext& context, const CommandLine& command);
void deleteTree(CommandContext& context, const CommandLine& command);

}  // namespace corvelan::shell
