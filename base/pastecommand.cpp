/*
 * Builds the text that goes before a pasted corvelan command and keeps it for the process.
 * commandPrefix only returns the text; corvelanCommand uses it once it is passed to
 * setCommandPrefix.
 */
#include "base/pastecommand.h"

#include <algorithm>

#include "base/environmentsettings.h"
#include "base/shellquote.h"

namespace corvelan {

namespace {

std::string& prefix() {
  static std::string text;
  return text;
}

}  // namespace

std::string commandPrefix(const std::vector<std::string>& environment, const std::string& workingDirectory,
                          const std::string& bbsConfig) {
  std::vector<std::string> drives;
  std::string comspec, conf = bbsConfig.empty() ? std::string() : shellQuoted(bbsConfig);
  for (const std::string& e : environment) {
    const std::size_t equals = e.find('=');
    // Skips entries without "=" and those with nothing after it.
    if (equals == std::string::npos || equals + 1 == e.size()) continue;
    const std::string_view name(e.data(), equals);
    const std::string setting = std::string(name) + "=" + shellQuoted(std::string_view(e).substr(equals + 1));
    // Exactly one character may follow the family name, as in CORVELAN_DRIVE_C.
    if (name.size() == settings::kDrive.size() + 1 && name.starts_with(settings::kDrive)) {
      drives.push_back(setting);
    } else if (name == settings::kComspec) {
      comspec = setting;
    } else if (name == settings::kBbsConfig && bbsConfig.empty()) {
      conf = shellQuoted(std::string_view(e).substr(equals + 1));
    }
  }
  // Makes the command the same whatever order the environment lists its drives in.
  std::sort(drives.begin(), drives.end());
  // The "&&" keeps the command from running in the wrong directory when cd fails.
  std::string text = workingDirectory.empty() ? std::string() : "cd " + shellQuoted(workingDirectory) + " && ";
  for (const std::string& d : drives) text += d + " ";
  if (!comspec.empty()) text += comspec + " ";
  if (!conf.empty()) text += std::string(settings::kBbsConfig) + "=" + conf + " ";
  return text;
}

void setCommandPrefix(std::string text) { prefix() = std::move(text); }

std::string corvelanCommand(std::string_view arguments) { return prefix() + "corvelan " + std::string(arguments); }

}  // namespace corvelan
