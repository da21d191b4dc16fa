// The station's own state: what the program keeps from one run to the next,
// in one folder of the stats directory whose host name no DOS name or
// wildcard reaches (it starts with a dot, which no 8.3 name does), so no
// command line of a run, nor STATUS.BAT, sees or deletes it:
//
//   C:\FBB\STATS/.corvelan/
//     kept/<when>/   the message and import files an earlier run left in the
//                    stats directory, moved aside together before stage 1
//     handoffs       one line per MAIL.IN handed over to the BBS, appended
//
// and, while a run of ours holds the BBS's import lock C:\FBB\mail.lck, the
// lock's content names this program and the run. Every path of the state
// is made here and nowhere else.
#pragma once

#include <string>
#include <string_view>

namespace corvelan::station {

// The folder's host name inside the stats directory, and its parts.
inline constexpr std::string_view kStateFolder = ".corvelan";
inline constexpr std::string_view kKeptFolder = "kept";
inline constexpr std::string_view kHandoffRecord = "handoffs";

// The host paths, from the host path of the stats directory C:\FBB\STATS.
inline std::string stateDirectory(std::string_view statsHostDirectory) {
  std::string path(statsHostDirectory);
  if (path.empty() || path.back() != '/') path += '/';
  path += kStateFolder;
  return path;
}
inline std::string keptDirectory(std::string_view statsHostDirectory) {
  return stateDirectory(statsHostDirectory) + "/" + std::string(kKeptFolder);
}
inline std::string handoffRecordPath(std::string_view statsHostDirectory) {
  return stateDirectory(statsHostDirectory) + "/" + std::string(kHandoffRecord);
}

}  // namespace corvelan::station
