// The commands of corvelan the sysop is told to paste are whole: run from
// the directory this run was started in, with the drive mappings, COMSPEC
// and FBBCONF it had, as the station's cron line runs it
// ("cd '/srv/corvelan/C' && CORVELAN_DRIVE_C='/srv/corvelan/C' corvelan --once").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvelan {

// The "cd ... && NAME='value' ... " before the program's name, from the
// environment and the starting directory; `bbsConfig`, when not empty, is
// the fbb.conf named instead of the environment's FBBCONF (--check's
// --config). Settings with an empty value are left out.
std::string commandPrefix(const std::vector<std::string>& environment, const std::string& workingDirectory,
                          const std::string& bbsConfig = std::string());

// Set once, at the start of the program; empty until then.
void setCommandPrefix(std::string prefix);

// "corvelan ARGUMENTS" with that prefix: the command to paste.
std::string corvelanCommand(std::string_view arguments);

}  // namespace corvelan
