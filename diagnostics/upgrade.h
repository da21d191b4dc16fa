// --check's findings on what makes a station that ran before stop now: a
// log folder whose copy is refused (a link, a program), a STATUS.BAT that
// cannot end within the time limit of a command line, and a run as root
// (by hand, a root crontab, the service's user) on a station that another
// user can change.
#pragma once

#include <string>
#include <vector>

#include "diagnostics/diagnose.h"
#include "dos/drives.h"
#include "dos/filesystem.h"

namespace corvelan {

// The log folder holds a name or a link its copy refuses: a problem.
void checkLogFolderGuard(dos::FileSystem& fs, const dos::Drives& drives, Findings& out);

// The time limit of each command line, and a STATUS.BAT that can never end
// within it: a line "GOTO label" (no IF in front) that jumps back to a label
// at or above it with no way out between them (another GOTO or an EXIT).
void checkTimeLimit(const BatchFile& batch, const std::vector<std::string>& environment, Findings& out);

// As root, or where a root crontab (/etc/crontab, /etc/cron.d, root's own
// crontab) or the service's settings (CORVELAN_USER=root) runs corvelan as
// root: what another user can change, which a run as root refuses.
void checkRootRun(dos::FileSystem& fs, const dos::Drives& drives, const std::vector<std::string>& environment,
                  Findings& out);

// The lines of crontab texts that run corvelan (the program, not
// corvelan-command or corvelan-logreport) as root: `systemWide` for
// /etc/crontab and /etc/cron.d, whose lines name the user after the five
// time fields; else root's own crontab. The line numbers, from 1.
std::vector<int> rootCronLines(std::string_view crontab, bool systemWide);

}  // namespace corvelan
