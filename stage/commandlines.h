// The fixed command lines of the run: the twelve of stage 1 and the five of
// stage 6, in the order they run, and the DOS name of the interpreter that
// runs them. The sequence runs them; the sysop's diagnostics name them in
// causes and warnings.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/environmentsettings.h"
#include "stage/places.h"

namespace corvelan {

inline constexpr std::array<std::string_view, step::kPreparationCommands> kPreparationCommandLines = {
    "CD C:\\FBB",
    "CD C:\\FBB\\STATS",
    "DEL LOG.WRI",
    "DEL FBBLOG.*",
    "COPY C:\\FBB\\SYSTEM\\LOG\\*.* C:\\FBB\\STATS",
    "STATUS.BAT",
    "DEL *.A",
    "DEL *.B",
    "DEL *.C",
    "DEL *.D",
    "DEL *.E",
    "DEL *.@",
};

inline constexpr std::array<std::string_view, step::kFinalCommands> kFinalCommandLines = {
    "REN LOG.T LOG.WRI", "COPY *.IN C:\\FBB", "DEL FBBLOG.*", "DEL *.PMI", "DEL *.IN",
};

// The command line n (from 1) of stage 1 and of stage 6; empty when there
// is none.
inline std::string_view preparationCommand(int n) {
  return n >= 1 && n <= static_cast<int>(kPreparationCommandLines.size()) ? kPreparationCommandLines[n - 1]
                                                                           : std::string_view();
}
inline std::string_view finalCommand(int n) {
  return n >= 1 && n <= static_cast<int>(kFinalCommandLines.size()) ? kFinalCommandLines[n - 1] : std::string_view();
}

// The DOS name of the interpreter: the rest of the first environment string
// that begins with the 8 bytes "COMSPEC=", else "\COMMAND.COM".
inline std::string interpreterName(const std::vector<std::string>& environment) {
  const std::string comspec = std::string(settings::kComspec) + "=";
  for (const std::string& s : environment) {
    if (s.starts_with(comspec)) return s.substr(comspec.size());
  }
  return std::string(settings::kDefaultInterpreter);
}

}  // namespace corvelan
