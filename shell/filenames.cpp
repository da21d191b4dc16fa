#include "shell/filenames.h"

#include "base/failure.h"
#include "shell/commandline.h"
#include "shell/console.h"

namespace corvelan::shell {

bool qualifyOrSay(std::string_view name, const dos::Drives& drives, dos::QualifiedName& q, std::string_view badName) {
  try {
    q = dos::qualifyName(name, drives);
    return true;
  } catch (const RunError& e) {
    const bool drive = e.failure().number == failure::deviceUnavailable;
    refuse(drive ? message::invalidDrive : badName, e.failure().number, name);
    return false;
  }
}

bool isNullDevice(std::string_view name) {
  std::size_t start = name.size();
  while (start > 0 && !dos::isNameSeparator(name[start - 1]) && name[start - 1] != ':') --start;
  std::string_view last = name.substr(start);
  last = last.substr(0, last.find('.'));
  return sameWord(last, "NUL");
}

}  // namespace corvelan::shell
