#include "shell/commandcontext.h"

#include "base/failure.h"
#include "shell/console.h"
#include "shell/expansion.h"

namespace corvelan::shell {

namespace {

// Whether `entry` is NAME=VALUE with a value; `value` gets it.
bool settingOf(const std::string& entry, std::string_view name, std::string& value) {
  if (entry.size() <= name.size() || !entry.starts_with(name) || entry[name.size()] != '=') return false;
  value = entry.substr(name.size() + 1);
  return true;
}

}  // namespace

StartSettings StartSettings::takeFrom(std::vector<std::string>& environment) {
  StartSettings settings;
  // The host's PATH is kept apart; the DOS PATH is what the interpreter
  // that started this one handed down, else none.
  std::string dosPath, value;
  for (auto it = environment.begin(); it != environment.end();) {
    if (it->starts_with("PATH=")) {
      settings.hostSearchPath = it->substr(5);
      settings.hasHostSearchPath = true;
      it = environment.erase(it);
    } else if (settingOf(*it, kDosPathVariable, dosPath)) {
      it = environment.erase(it);
    } else {
      if (settingOf(*it, dos::kNoReplaceVariable, value)) settings.noReplaceDirectories.push_back(value);
      if (settingOf(*it, dos::kWriteThroughVariable, value)) settings.writeThrough.push_back(value);
      ++it;
    }
  }
  if (!dosPath.empty()) environment.push_back("PATH=" + dosPath);
  return settings;
}

bool oneArgument(const CommandLine& command) {
  if (command.arguments.size() == 1) return true;
  if (command.arguments.empty()) {
    refuse(message::parameterMissing, failure::illegalFunctionCall);
  } else {
    refuseExtraParameter(command.arguments[1]);
  }
  return false;
}

}  // namespace corvelan::shell
