// COMSPEC, the name by which batch files start this interpreter again
// ("%COMSPEC% /C CH.BAT" runs CH.BAT in a child and comes back).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/environmentsettings.h"
#include "dos/drives.h"

namespace corvelan::shell {

// What COMSPEC holds when the host gives none and the interpreter's own
// file lies on no mapped drive.
inline constexpr std::string_view kDefaultComspec = settings::kDefaultOwnComspec;

// The DOS name of the interpreter's file, given as it was started (the
// host path of argv[0]; a word without "/" was found on the host PATH):
// the drive root's COMMAND.COM the run started, else kDefaultComspec.
std::string interpreterDosName(const dos::Drives& drives, std::string_view startedAs);

// Gives `environment` COMSPEC=`dosName` first, as DOS lists it, unless it
// holds a COMSPEC with a value already.
void giveComspec(std::vector<std::string>& environment, std::string_view dosName);

}  // namespace corvelan::shell
