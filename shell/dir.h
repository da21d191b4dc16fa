// DIR: the listing of a directory, with DOS 6.22's switches and those the
// environment string DIRCMD presets.
#pragma once

#include "shell/commandcontext.h"

namespace corvelan::shell {

void listDirectory(CommandContext& context, const CommandLine& command);

}  // namespace corvelan::shell
