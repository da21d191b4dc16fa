// The station callsign from the BBS's configuration file fbb.conf.
#pragma once

#include <string>
#include <string_view>

namespace corvelan::logreport {

// The file the BBS itself reads: $FBBCONF when set, else the system one.
std::string defaultConfigPath(const char* fbbconfVariable);

// From the first "callsign = EA4BBS.MAD.ESP.EU" line: the callsign before the
// first "." (the hierarchical part), without SSID, upper case. Empty when
// the text holds no such line.
std::string stationFromConfig(std::string_view configText);

}  // namespace corvelan::logreport
