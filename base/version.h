// The version of the programs, as --version shows it.
#pragma once

#include <string_view>

namespace corvelan {

#ifndef CORVELAN_VERSION
#define CORVELAN_VERSION "unknown"
#endif
inline constexpr std::string_view kVersion = CORVELAN_VERSION;

}  // namespace corvelan
