// The environment of the interpreter and what a batch line becomes before
// it runs: "%0" to "%9" the batch parameters, "%NAME%" the value of NAME,
// "%%" one "%".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/environmentsettings.h"

namespace corvelan::shell {

// The value of the environment string NAME=VALUE, names compared ignoring
// the case of a to z; false when there is none.
bool environmentValue(const std::vector<std::string>& environment, std::string_view name, std::string& value);

// Sets NAME (upper case, as SET keeps it) to `value`, in place of the string
// it had; an empty value removes it. False, and nothing changed, when the
// environment would hold more than kEnvironmentSpace bytes.
bool setEnvironmentValue(std::vector<std::string>& environment, std::string_view name, std::string_view value);

inline constexpr std::size_t kEnvironmentSpace = 64 * 1024;

// The DOS PATH as the interpreter hands it to the programs it starts (whose
// PATH is the host's) and as it starts with when the sysop sets it.
inline constexpr std::string_view kDosPathVariable = settings::kDosPath;
// A line expanded to more than this is cut here: a batch file that doubles
// a variable in a loop cannot take all memory.
inline constexpr std::size_t kLongestExpansion = 64 * 1024;

// The line with its "%" signs replaced, left to right: "%%" by "%", "%n"
// (a digit) by parameter n or nothing, "%NAME%" by the value of NAME or
// nothing. A "%" that none of these follows is dropped. At most
// kLongestExpansion bytes.
std::string expandBatchLine(std::string_view line, const std::vector<std::string>& parameters,
                            const std::vector<std::string>& environment);

}  // namespace corvelan::shell
