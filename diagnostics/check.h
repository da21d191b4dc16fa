// corvelan --check: a preflight of the station that only reads. One line
// per finding on standard error ("ok: ", "warning: ", "problem: "); a
// finding that means no message, or a damaged one, for some partner is a
// problem. Exit status 0 without problems, 1 with.
#pragma once

#include <string>
#include <vector>

#include "base/environmentsettings.h"
#include "dos/filesystem.h"
#include "diagnostics/diagnose.h"
#include "diagnostics/stationjob.h"

namespace corvelan {

// All findings, in the order a run meets what they are about. `configPath`:
// the BBS's fbb.conf (--config, else $FBBCONF; empty: not checked). `job`:
// how the station's job is started (diagnostics/stationjob.h), for the
// title of the next run and what a run started now would send.
Findings checkStation(dos::FileSystem& fs, const std::vector<std::string>& environment,
                      const std::string& workingDirectory, const std::string& configPath,
                      const StationJob& job = StationJob());

// Writes the findings and a closing count; the exit status.
int reportCheck(const Findings& findings);

// The values of "import =", "data =", "config =" and "callsign =" in an
// fbb.conf text (keys in any case, "#" comments); empty when absent.
struct BbsConfig {
  std::string importPath;
  std::string dataDirectory;
  std::string configDirectory;
  std::string callsign;  // as written, e.g. EA4BBS.MAD.ESP.EU
};
BbsConfig parseBbsConfig(std::string_view text);

// The fbb.conf the BBS reads: `option` (--config) when given, else
// $FBBCONF, else the system's own.
inline constexpr std::string_view kSystemBbsConfig = settings::kSystemBbsConfig;
std::string bbsConfigPath(const std::string& option, const std::vector<std::string>& environment);

}  // namespace corvelan
