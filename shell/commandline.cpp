#include "shell/commandline.h"

#include "dos/names.h"

namespace corvelan::shell {

namespace {

using dos::upperCase;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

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
    const bool append = c == '>' && i + 1 < line.size() && line[i + 1] == '>';
    i = skipBlanks(line, i + (append ? 2 : 1));
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i]) && line[i] != '<' && line[i] != '>') ++i;
    const std::string name(line.substr(start, i - start));
    if (c == '<') {
      out.input = name;
    } else {
      out.output = name;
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

CommandLine parseCommandLine(std::string_view line) {
  CommandLine out;
  std::size_t i = skipBlanks(line, 0);
  if (i < line.size() && line[i] == '@') {
    out.quiet = true;
    i = skipBlanks(line, i + 1);
  }
  const std::string rest = withoutRedirections(line.substr(i), out);
  const std::string_view r(rest);

  std::size_t end = 0;
  while (end < r.size() && !isBlank(r[end])) ++end;
  // "CD\FBB", "CD..": the word ends where the directory begins.
  for (std::string_view name : {"CD", "CHDIR"}) {
    if (end > name.size() && sameWord(r.substr(0, name.size()), name) &&
        (r[name.size()] == '\\' || r[name.size()] == '/' || r[name.size()] == '.')) {
      end = name.size();
    }
  }
  out.word = std::string(r.substr(0, end));
  std::size_t textStart = end;
  if (textStart < r.size() && isBlank(r[textStart])) ++textStart;
  out.text = std::string(r.substr(textStart));

  std::size_t k = 0;
  for (;;) {
    k = skipBlanks(out.text, k);
    if (k >= out.text.size()) break;
    std::size_t e = k;
    while (e < out.text.size() && !isBlank(out.text[e])) ++e;
    out.arguments.emplace_back(out.text.substr(k, e - k));
    k = e;
  }
  return out;
}

}  // namespace corvelan::shell
