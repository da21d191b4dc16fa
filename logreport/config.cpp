/*
 * Chooses the path of the configuration file and takes the station callsign out of text the caller
 * has already loaded.
 */
#include "logreport/config.h"

#include "base/environmentsettings.h"
#include "base/configtext.h"
#include "logreport/events.h"

namespace corvelan::logreport {

std::string defaultConfigPath(const char* fbbconfVariable) {
  if (fbbconfVariable != nullptr && *fbbconfVariable != '\0') return fbbconfVariable;
  return std::string(settings::kSystemBbsConfig);
}

std::string stationFromConfig(std::string_view configText) {
  std::string station;
  forEachSetting(configText, [&](std::string_view key, std::string_view value) {
    if (!settingKeyIs(key, "callsign")) return true;
    // Without a "." the whole value is kept. A callsign that baseCallsign refuses leaves the
    // station empty.
    station = baseCallsign(value.substr(0, value.find('.')));
    return false;
  });
  return station;
}

}  // namespace corvelan::logreport
