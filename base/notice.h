// Lines for the sysop on standard error: what a run adds to the files and
// the standard output it must write byte for byte (summaries, warnings,
// causes of a failure). Each notice is one line "<program>: <message>" with
// a line feed, written in one call so that lines of several processes do
// not interleave.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvelan {

// The name in front of every notice; "corvelan" until set.
void setNoticeProgram(std::string_view name);

// Texts every notice from now on shows in another form: each `from` in a
// message is written as its `to` (a dry run names the station's own paths,
// not those of its scratch copy). Empty: none.
void setNoticeRewrites(std::vector<std::pair<std::string, std::string>> rewrites);

// Writes "<program>: " message "\n" to standard error. A message holding
// line feeds is written as it is; callers give one line. Never fails: a
// standard error that cannot be written loses the notice, nothing else.
void notice(std::string_view message);

}  // namespace corvelan
