// The commands on the DOS environment: SET, PATH (the DOS PATH, kept apart
// from the host's) and PROMPT.
#pragma once

#include "shell/commandcontext.h"

namespace corvelan::shell {

void setVariable(CommandContext& context, const CommandLine& command);
void path(CommandContext& context, const CommandLine& command);
void setPrompt(CommandContext& context, const CommandLine& command);

}  // namespace corvelan::shell
