// The temporaries of COPY: every destination file is written under a name
// of this prefix in its own directory (no DOS name or wildcard reaches a
// host name that starts with a dot) and then takes the destination's place.
// A copy ended before its rename leaves one behind.
#pragma once

#include <string>
#include <string_view>

#include "dos/filesystem.h"

namespace corvelan::dos {

inline constexpr std::string_view kCopyTemporaryPrefix = ".corvelan-copy.";

// Removes the temporaries that copies ended before their end left in
// `directory`: only ours, by their name, and only those whose lock no
// running copy holds. The number removed.
int removeLeftTemporaries(FileSystem& fs, const std::string& directory);

}  // namespace corvelan::dos
