// What a run needs before its first command line: drive C: mapped onto an
// existing host directory, and a command interpreter that can be started.
// Said in words for the preflight check and for the cause of a run that
// could not start its interpreter.
#pragma once

#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/filesystem.h"
#include "diagnostics/diagnose.h"

namespace corvelan {

// Drive C: and the current drive: mapped, the root an existing directory.
void checkDrives(dos::FileSystem& fs, const dos::Drives& drives, Findings& out);

// Where the station is when CORVELAN_DRIVE_C misses it by one level: the
// directories just below `root` and the one just above it that hold
// FBB\STATS (names in any case); none when `root` holds it itself.
std::vector<std::string> stationsOneLevelOff(dos::FileSystem& fs, const std::string& root);
// What the sysop is told of them, naming the CORVELAN_DRIVE_C to set (of
// several, all are named and none is chosen); empty when there is none.
std::string mappingOffText(const std::string& root, const std::vector<std::string>& candidates);

// The interpreter runCommand starts: COMSPEC's DOS name, else \COMMAND.COM
// of the current drive; mapped, present, not a dangling link, a regular
// file, executable. `startError`: the errno of a start that failed although
// all that holds (ENOEXEC: not a program), or 0.
void checkInterpreter(dos::FileSystem& fs, const dos::Drives& drives, const std::vector<std::string>& environment,
                      int startError, Findings& out);

}  // namespace corvelan
