// The name a file gets from a destination name with wildcards, as COPY and
// REN use it.
#pragma once

#include <string>
#include <string_view>

namespace corvelan::shell {

// Part by part (the 8-character name and the 3-character extension): "?"
// takes the source's character at that place, "*" the rest of the source's
// part, any other character stands for itself. "*.WRI" and LOG.T give
// LOG.WRI; "*.*" gives the source's own name.
std::string targetName(std::string_view pattern, std::string_view sourceName);

}  // namespace corvelan::shell
