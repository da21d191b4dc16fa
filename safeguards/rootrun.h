// A run as root executes STATUS.BAT and the command interpreter and trusts
// the station's files: it goes on only when nobody but root can change
// them. What another user can change is found here; the run and the dry
// run refuse on it, --check reports it.
#pragma once

#include <string>
#include <vector>

#include "dos/drives.h"
#include "dos/filesystem.h"

namespace corvelan {

// An entry a run executes or trusts, or a directory above one, that a user
// other than root can change.
struct ChangeableEntry {
  std::string what;      // what the run takes it for: "C:\FBB\STATS", "the directory above C:\FBB", ...
  std::string hostPath;  // its real host path
  std::string why;       // "owned by user bbs", "writable by others", ...
  // Of the station's state only: the entry of C:\FBB\STATS/.corvelan to
  // look at and remove, the first link on the way to it, else the entry.
  std::string stateEntry;
};

// Looks at the root of C:, its interpreter (COMSPEC, else C:\COMMAND.COM),
// C:\FBB, C:\FBB\STATS, STATUS.BAT, STATUS.2SA, the log folder
// C:\FBB\SYSTEM\LOG and the station's state (C:\FBB\STATS/.corvelan, its
// kept folder and each folder in it, the record of hand-offs), each as the
// links lead and every directory above it (also above a link on the way,
// and the directory a link that leads nowhere yet names); what is missing
// is passed over.
std::vector<ChangeableEntry> changeableByOthers(dos::FileSystem& fs, const dos::Drives& drives,
                                                const std::vector<std::string>& environment);

// How the sysop is to run it instead, to paste: as the owner of
// C:\FBB\STATS (else of the first entry another user owns), from the same
// directory, with the station's drives and COMSPEC, the same program and
// arguments; or, when root owns all of them, what takes the others' write
// permission away. An entry of the state that a user other than the
// station's owner owns (planted there, or a link leading to it) decides
// nobody to run as: it is named, to look at and remove or give back.
struct RunAs {
  std::string program;                 // the program's host path
  std::vector<std::string> arguments;  // after the program
  std::string workingDirectory;
};
std::string runAsOwnerAdvice(dos::FileSystem& fs, const dos::Drives& drives,
                             const std::vector<std::string>& environment, const std::vector<ChangeableEntry>& found,
                             const RunAs& runAs);

// The cause of a refusal: what was found, one entry after another.
std::string changeableList(const std::vector<ChangeableEntry>& found);

}  // namespace corvelan
