// Qualifying a DOS file name: drive, full directory path from the root,
// upper case, 8.3 components.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/drives.h"

namespace corvelan::dos {

struct QualifiedName {
  std::string text;  // e.g. "C:\FBB\STATS\EA4ABC  .PMI", at most 129 characters
  char drive = 'C';
  bool hasWildcard = false;
  // The components after "C:\" (directories, then the last component), as
  // written in `text` (upper case, blanks kept).
  std::vector<std::string> components() const;
};

// Qualifies `name` into `q`. 0, or the failure that refuses the name:
// failure::badFileName (64) for a bad character, a second dot, ".." above
// the root, a component beginning with "." or ".." followed by more, or
// more than 129 characters; failure::deviceUnavailable (68) for a drive
// letter without a mapping. The interpreter, which reports a refused name
// and goes on, uses this one.
[[nodiscard]] int qualifyNameOrRefuse(std::string_view name, const Drives& drives, QualifiedName& q);

// The same for the run's own names: a refusal throws RunError with it.
QualifiedName qualifyName(std::string_view name, const Drives& drives);

// Whether `dosName` (upper case NAME.EXT as stored, blanks at the end of
// either part not significant) matches the last component `pattern`, which
// may hold "*" and "?".
bool matchesPattern(std::string_view pattern, std::string_view dosName);

// A byte that no name component may hold: below 0x20, the double quote, or
// one of +,:;<=>[]|.
bool isBadNameCharacter(char c);

// "\" and "/" both separate the components of a name.
inline bool isNameSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace corvelan::dos
