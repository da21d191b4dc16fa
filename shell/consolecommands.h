// The commands of the machine and its console: CHOICE, PAUSE, DATE, TIME,
// VER, CLS, VOL, BREAK, VERIFY, CHCP and CTTY. The clock is the host's:
// DATE and TIME show it and never set it. Only CHOICE sets the errorlevel.
#pragma once

#include "shell/commandcontext.h"

namespace corvelan::shell {

void choose(CommandContext& context, const CommandLine& command);
void pause(CommandContext& context, const CommandLine& command);
// DATE and TIME show the clock and read a new value from standard input
// (an empty line or the end of the input keeps it); setting it is refused.
void showDate(CommandContext& context, const CommandLine& command);
void showTime(CommandContext& context, const CommandLine& command);
void showVersion(CommandContext& context, const CommandLine& command);
void clearScreen(CommandContext& context, const CommandLine& command);
void volume(CommandContext& context, const CommandLine& command);
void breakSetting(CommandContext& context, const CommandLine& command);
void verifySetting(CommandContext& context, const CommandLine& command);
void codePage(CommandContext& context, const CommandLine& command);
// CTTY: a device (NUL, CON, AUX, COMn) becomes the console.
void console(CommandContext& context, const CommandLine& command);

}  // namespace corvelan::shell
