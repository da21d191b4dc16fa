/*
 * Works out a COMSPEC value from the path the interpreter was started by and puts it into an
 * environment list, which main does before it runs the command line.
 */
#include "shell/interpretername.h"

#include <algorithm>

#include "dos/process.h"

namespace corvelan::shell {

std::string interpreterDosName(const dos::Drives& drives, std::string_view startedAs) {
  // An empty startedAs, as main passes when argc is 0, takes this way too.
  if (startedAs.find('/') == std::string_view::npos) return std::string(kDefaultComspec);
  const std::string name = dos::dosNameOfHostFile(drives, startedAs, dos::workingDirectory());
  return name.empty() ? std::string(kDefaultComspec) : name;
}

void giveComspec(std::vector<std::string>& environment, std::string_view dosName) {
  const std::string kPrefix = std::string(settings::kComspec) + "=";
  const auto given = std::find_if(environment.begin(), environment.end(), [&](const std::string& e) {
    return e.starts_with(kPrefix) && e.size() > kPrefix.size();
  });
  if (given != environment.end()) return;
  // Only entries with nothing after the "=" can match here; dropping them leaves the new entry as
  // the single one.
  std::erase_if(environment, [&](const std::string& e) { return e.starts_with(kPrefix); });
  environment.insert(environment.begin(), std::string(kPrefix) + std::string(dosName));
}

}  // namespace corvelan::shell
