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
  // `text` split as the built-in commands split it: on blanks, tabs, ",",
  // ";" and "=".
  std::vector<std::string> arguments;
  // `text` split on blanks and tabs only, for a host program.
  std::vector<std::string> programArguments;
  std::string input;          // "< NAME"
  std::string output;         // "> NAME" or ">> NAME"
  bool append = false;        // ">>"
};

// Takes a line apart. Redirections may stand anywhere, with or without a
// blank before the name (">LOG.T"); the last of each kind counts. The word
// ends at a delimiter; "CD\", "CD..", "MD\X", "DIR/P" and the like split
// after the name of the built-in command.
CommandLine parseCommandLine(std::string_view line);

// The delimiters between the words of a command: blank, tab, ",", ";", "=".
bool isDelimiter(char c);

// The first word of a line (after blanks and an "@") and the rest behind the
// one delimiter that ends it, redirections and all.
void splitFirstWord(std::string_view line, std::string& word, std::string_view& rest);

// The parts of a line between "|" signs.
std::vector<std::string> splitPipeline(std::string_view line);

// The text without the blanks and tabs at its start and end.
std::string_view trimmed(std::string_view text);

// "C:" and the like: a change of the current drive.
bool isDriveChange(std::string_view word);

// Whether two words are the same ignoring the case of a to z.
bool sameWord(std::string_view a, std::string_view b);

}  // namespace corvelan::shell
