// SET, PATH and PROMPT: the commands on the DOS environment.
#include "shell/environmentcommands.h"

#include "base/failure.h"
#include "base/text.h"
#include "shell/console.h"
#include "shell/expansion.h"

namespace corvelan::shell {

namespace {

std::string_view skipBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}

}  // namespace

void setVariable(CommandContext& c, const CommandLine& command) {
  // Only leading blanks go, so blanks at the end of a value are stored with it.
  const std::string_view text = skipBlanks(command.text);
  if (text.empty()) {
    for (const std::string& e : c.environment) say(e);
    return;
  }
  const std::size_t equals = text.find('=');
  // An "=" at the very start would mean an empty name, so it is refused just like "SET X" with no
  // "=".
  if (equals == std::string_view::npos || equals == 0) {
    refuse(message::syntaxError, failure::illegalFunctionCall);
    return;
  }
  // The split is at the first "=", so "A=B=C" gives A the value "B=C", and "A=" gives an empty
  // value, which removes A.
  if (!setEnvironmentValue(c.environment, text.substr(0, equals), text.substr(equals + 1))) {
    refuse(message::outOfEnvironmentSpace, failure::outOfMemory);
  }
}

void path(CommandContext& c, const CommandLine& command) {
  const std::string_view text = trimmed(command.text);
  if (text.empty()) {
    std::string value;
    say(environmentValue(c.environment, "PATH", value) && !value.empty() ? "PATH=" + value : "No Path");
    return;
  }
  std::string value;
  // A lone ";" leaves the value empty, and the empty value makes setEnvironmentValue remove PATH.
  if (text != ";") {
    for (char c : text) value += upperCase(c);
  }
  if (!setEnvironmentValue(c.environment, "PATH", value)) refuse(message::outOfEnvironmentSpace, failure::outOfMemory);
}

void setPrompt(CommandContext& c, const CommandLine& command) {
  if (!setEnvironmentValue(c.environment, "PROMPT", trimmed(command.text))) {
    refuse(message::outOfEnvironmentSpace, failure::outOfMemory);
  }
}

}  // namespace corvelan::shell
