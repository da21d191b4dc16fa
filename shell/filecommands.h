// The commands on files and directories by their names: DEL (ERASE), REN
// (RENAME), TYPE, MD (MKDIR), RD (RMDIR), CD (CHDIR) and TRUENAME. They
// leave the errorlevel as it is.
#pragma once

#include "shell/commandcontext.h"

namespace corvelan::shell {

void deleteFiles(CommandContext& context, const CommandLine& command);
void renameFiles(CommandContext& context, const CommandLine& command);
void typeFile(CommandContext& context, const CommandLine& command);
void makeDirectory(CommandContext& context, const CommandLine& command);
void removeDirectory(CommandContext& context, const CommandLine& command);
// CD changes the current directory of a drive (never the drive), or shows it.
void changeDirectory(CommandContext& context, const CommandLine& command);
void trueName(CommandContext& context, const CommandLine& command);

}  // namespace corvelan::shell
