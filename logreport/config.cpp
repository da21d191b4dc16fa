#include "logreport/config.h"

#include "logreport/events.h"

namespace corvelan::logreport {

std::string defaultConfigPath(const char* fbbconfVariable) {
  if (fbbconfVariable != nullptr && *fbbconfVariable != '\0') return fbbconfVariable;
  return "/etc/ax25/fbb/fbb.conf";
}

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

std::string stationFromConfig(std::string_view configText) {
  while (!configText.empty()) {
    const std::size_t end = configText.find('\n');
    const std::string_view line = trimmed(configText.substr(0, end));
    configText = end == std::string_view::npos ? std::string_view() : configText.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || !equalsIgnoringCase(trimmed(line.substr(0, equals)), "callsign")) {
      continue;
    }
    const std::string_view value = trimmed(line.substr(equals + 1));
    return baseCallsign(value.substr(0, value.find('.')));
  }
  return std::string();
}

}  // namespace corvelan::logreport
