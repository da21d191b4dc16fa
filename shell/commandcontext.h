// What a command of the DOS families (the file commands, COPY, DIR, the
// tree commands, the filters, the console and environment commands) is
// given to do its work: the file system, the one drive state, the DOS
// environment, the settings the interpreter took at its start, the devices
// and console, and a setter for the errorlevel. The batch language (IF,
// GOTO, FOR, CALL, SHIFT, EXIT, the echo and the prompt) stays with the
// interpreter; no command sees it. Messages and the line's outcome are the
// free functions of shell/console.h.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drives.h"
#include "dos/filesystem.h"
#include "dos/names.h"
#include "shell/commandline.h"
#include "shell/devices.h"
#include "shell/filenames.h"

namespace corvelan::shell {

// Taken from the environment the interpreter starts with, before any SET:
// a batch file cannot change them.
struct StartSettings {
  // The host search path (its PATH), by which host programs are found and
  // which they get as their PATH.
  std::string hostSearchPath;
  bool hasHostSearchPath = false;
  // The host directories CORVELAN_DOS_NO_REPLACE names, where a copy
  // replaces no entry.
  std::vector<std::string> noReplaceDirectories;
  // What CORVELAN_DOS_WRITE_THROUGH gives: a target and the file the run
  // made to write it through (dos/filewriter.h).
  std::vector<std::string> writeThrough;

  // The settings of `environment`; the PATH and the DOS PATH handed down
  // (CORVELAN_DOS_PATH) are taken out of it, the DOS PATH put back as PATH.
  static StartSettings takeFrom(std::vector<std::string>& environment);
};

// BREAK and VERIFY: shown and set, nothing else.
struct MachineSettings {
  bool breakOn = false;
  bool verifyOn = false;
};

struct CommandContext {
  dos::FileSystem& fs;
  // The current drive and each drive's current directory, which the
  // interpreter reports to the run after the line.
  dos::Drives& drives;
  // The DOS environment: its PATH is the DOS PATH.
  std::vector<std::string>& environment;
  const StartSettings& settings;
  Devices& devices;
  MachineSettings& machine;
  std::function<void(int)> setErrorLevel;

  // Qualifies a name cut to 8.3; a refused name is said with `badName` (or
  // the drive message) and gives false.
  bool qualify(std::string_view name, dos::QualifiedName& q, std::string_view badName) const {
    return qualifyOrSay(name, drives, q, badName);
  }
};

// Whether the command has its one argument; else refused with "Required
// parameter missing" or "Too many parameters".
bool oneArgument(const CommandLine& command);

// A command of one of the families, run on its line taken apart.
using Command = void (*)(CommandContext& context, const CommandLine& command);

}  // namespace corvelan::shell
