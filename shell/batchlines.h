// The lines of a batch file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvelan::shell {

// Lines end in CR LF, LF or CR; the first 0x1A ends the file. A last line
// without a line end counts.
std::vector<std::string> batchLines(std::string_view bytes);

}  // namespace corvelan::shell
