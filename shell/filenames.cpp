/*
 * Cuts typed names to 8.3 before the DOS layer qualifies them, and turns a refusal there into a
 * message. The directory part for listings is taken from the name as typed, without cutting.
 */
#include "shell/filenames.h"

#include <algorithm>

#include "base/failure.h"
#include "base/text.h"
#include "shell/commandline.h"
#include "shell/console.h"

namespace corvelan::shell {

namespace {

constexpr std::size_t kNamePart = 8;
constexpr std::size_t kExtension = 3;

void appendCut(std::string& out, std::string_view component) {
  const std::size_t dot = component.find('.');
  if (component == "." || component == ".." || dot == 0 ||
      (dot != std::string_view::npos && component.find('.', dot + 1) != std::string_view::npos)) {
    out.append(component);
    return;
  }
  // Without a dot, npos loses to 8 in the minimum, so a long plain name is cut too.
  out.append(component.substr(0, std::min(dot, kNamePart)));
  if (dot != std::string_view::npos) {
    out += '.';
    // After a final dot the rest is empty, so "A." stays "A.".
    out.append(component.substr(dot + 1, kExtension));
  }
}

}  // namespace

std::string cutToEightThree(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t start = 0;
  // The drive is copied first, so its two characters do not count towards the 8.
  if (name.size() >= 2 && name[1] == ':') {
    out.append(name.substr(0, 2));
    start = 2;
  }
  for (;;) {
    std::size_t end = start;
    while (end < name.size() && !dos::isNameSeparator(name[end])) ++end;
    appendCut(out, name.substr(start, end - start));
    if (end >= name.size()) return out;
    // Separators are copied as typed, "/" included.
    out += name[end];
    start = end + 1;
  }
}

bool qualifyOrSay(std::string_view name, const dos::Drives& drives, dos::QualifiedName& q, std::string_view badName) {
  const int refused = dos::qualifyNameOrRefuse(cutToEightThree(name), drives, q);
  if (refused == 0) return true;
  // The message gets the name as typed, not the cut one.
  refuse(refused == failure::deviceUnavailable ? message::invalidDrive : badName, refused, name);
  return false;
}

std::string typedDirectory(std::string_view name) {
  const std::size_t last = name.find_last_of("\\/:");
  return upperCased(last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1));
}

}  // namespace corvelan::shell
