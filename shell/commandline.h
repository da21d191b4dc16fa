// One command line taken apart: the "@" in front, the redirections, the
// command word and its arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvelan::shell {

struct CommandLine {
  bool quiet = false;         // "@" in front: not echoed in a batch file
  std::string word;           // the command word as written
  std::string text;           // after the word and the one delimiter behind it (ECHO's text)
  std::vector<std::string> arguments;  // `text` split on blanks and tabs
  std::string input;          // "< NAME"
  std::string output;         // "> NAME" or ">> NAME"
  bool append = false;        // ">>"
};

// Takes a line apart. Redirections may stand anywhere, with or without a
// blank before the name (">LOG.T"); the last of each kind counts. "CD\" and
// "CD.." split after the command word.
CommandLine parseCommandLine(std::string_view line);

// Whether two words are the same ignoring the case of a to z.
bool sameWord(std::string_view a, std::string_view b);

}  // namespace corvelan::shell
