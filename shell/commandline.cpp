/*
 * Splits a command line into its word, its text and its argument lists, and holds the small text
 * helpers this needs. A full parse drops the blanks and the "@" in front, lifts out the
 * redirections, finds where the word ends and then splits the remaining text twice, once on all
 * delimiters and once on blanks alone. Where a word ends depends on the table of built-in
 * commands, so a row added there can change how a line splits. No state is kept between calls.
 */
#include "shell/commandline.h"

#include "base/text.h"
#include "dos/names.h"
#include "shell/builtins.h"

namespace corvelan::shell {

namespace {

// A built-in command whose name ends in a dot is a word of its own,
// whatever follows: "ECHO." writes what follows the dot ("ECHO.text").
bool isDotWord(std::string_view name) { return !name.empty() && name.back() == '.'; }

bool isDotCommand(std::string_view word) {
  const BuiltIn* b = findBuiltIn(word);
  return b != nullptr && isDotWord(b->name);
}

// Dot words are tried first, as "ECHO.text" would otherwise run on to the next delimiter. Any
// other word is measured up to a delimiter, then cut back if it starts with a joined name.
std::size_t wordEnd(std::string_view r) {
  for (const BuiltIn& b : builtInCommands()) {
    if (isDotWord(b.name) && r.size() >= b.name.size() && sameWord(r.substr(0, b.name.size()), b.name)) {
      return b.name.size();
    }
  }
  std::size_t end = 0;
  while (end < r.size() && !isDelimiter(r[end])) ++end;
  // A built-in command marked joined ends before a "\", "/" or "." that
  // follows its name.
  for (const BuiltIn& b : builtInCommands()) {
    const std::string_view name = b.name;
    // The test on `end` makes r[name.size()] a character that exists. The sign behind the name
    // keeps longer words whole: "CD\FBB" ends at 2, but "CDROM" has an R there and ends at 5.
    if (b.joined && end > name.size() && sameWord(r.substr(0, name.size()), name) &&
        (r[name.size()] == '\\' || r[name.size()] == '/' || r[name.size()] == '.')) {
      return name.size();
    }
  }
  return end;
}

template <typename Split>
std::vector<std::string> splitWords(std::string_view text, Split isSplit) {
  // A run of separators counts as one, so no word is empty: "A,,B" gives A and B when split on
  // delimiters.
  std::vector<std::string> out;
  std::size_t k = 0;
  for (;;) {
    while (k < text.size() && isSplit(text[k])) ++k;
    if (k >= text.size()) return out;
    std::size_t e = k;
    while (e < text.size() && !isSplit(text[e])) ++e;
    out.emplace_back(text.substr(k, e - k));
    k = e;
  }
}

std::size_t skipBlanks(std::string_view s, std::size_t i) {
  while (i < s.size() && isBlank(s[i])) ++i;
  return i;
}

// The line without its redirections; their names go into `out`.
std::string withoutRedirections(std::string_view line, CommandLine& out) {
  std::string rest;
  rest.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c != '<' && c != '>') {
      rest += c;
      ++i;
      continue;
    }
    // Both signs of ">>" are passed at once, else the second would start a redirection of its own.
    const bool append = c == '>' && i + 1 < line.size() && line[i + 1] == '>';
    i = skipBlanks(line, i + (append ? 2 : 1));
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i]) && line[i] != '<' && line[i] != '>') ++i;
    const std::string name(line.substr(start, i - start));
    if (c == '<') {
      out.input = name;
    } else {
      out.output = name;
      // Set together with the name, so the last output sign decides both: ">>A >B" leaves B with
      // append false.
      out.append = append;
    }
  }
  return rest;
}

}  // namespace

bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperCase(a[i]) != upperCase(b[i])) return false;
  }
  return true;
}

bool isDelimiter(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '='; }

void splitFirstWord(std::string_view line, std::string& word, std::string_view& rest) {
  std::size_t i = skipBlanks(line, 0);
  if (i < line.size() && line[i] == '@') i = skipBlanks(line, i + 1);
  const std::string_view r = line.substr(i);
  const std::size_t end = wordEnd(r);
  word = std::string(r.substr(0, end));
  // The rest is a view into the line, not a copy, so the line's characters must outlive it.
  rest = r.substr(end < r.size() && isDelimiter(r[end]) ? end + 1 : end);
}

// The list has at least one part: an empty line gives one empty part, and "A||B" has an empty one
// in the middle.
std::vector<std::string> splitPipeline(std::string_view line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = line.find('|', start);
    parts.emplace_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) return parts;
    start = bar + 1;
  }
}

CommandLine parseCommandLine(std::string_view line) {
  CommandLine out;
  std::size_t i = skipBlanks(line, 0);
  if (i < line.size() && line[i] == '@') {
    out.quiet = true;
    i = skipBlanks(line, i + 1);
  }
  // This comes before the search for the word because ">" is no delimiter: "DIR>A" would otherwise
  // be one word.
  const std::string rest = withoutRedirections(line.substr(i), out);
  const std::string_view r(rest);

  const std::size_t end = wordEnd(r);
  out.word = std::string(r.substr(0, end));
  std::size_t textStart = end;
  // After a dot word every blank is text: "ECHO.  x" writes "  x".
  if (textStart < r.size() && isDelimiter(r[textStart]) && !isDotCommand(out.word)) ++textStart;
  out.text = std::string(r.substr(textStart));
  out.arguments = splitWords(out.text, isDelimiter);
  out.programArguments = splitWords(out.text, isBlank);
  return out;
}

bool isDriveChange(std::string_view word) {
  return word.size() == 2 && word[1] == ':' && upperCase(word[0]) >= 'A' && upperCase(word[0]) <= 'Z';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace corvelan::shell
