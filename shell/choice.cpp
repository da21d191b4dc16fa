// CHOICE [/C[:]keys] [/N] [/S] [/T[:]c,nn] [text]: shows the text and the
// keys ("[Y,N]?"), takes one of them and makes its place the errorlevel
// (1 for the first). On a terminal it waits for a key (nn seconds at most
// with /T, then c; a wrong key beeps). Off a terminal it reads standard
// input a byte at a time, as "ECHO N| CHOICE" answers: a byte that is one
// of the keys chooses it, any other is passed over, and at the end of the
// input it takes c, or the first key, at once; with /T it waits at most nn
// seconds for each byte, without /T as long as the input stays open (the
// command line's time limit ends that). A wrong switch is errorlevel 255.
#include <unistd.h>

#include "base/failure.h"
#include "base/text.h"
#include "shell/answers.h"
#include "shell/console.h"
#include "shell/interpreter.h"

namespace corvelan::shell {

void Interpreter::choose(const CommandLine& command) {
  std::string keys = "YN";
  bool showKeys = true, caseMatters = false, timed = false;
  char fallback = 0;
  int seconds = 0;
  std::string_view rest = command.text;
  const auto bad = [&](std::string_view text) {
    refuse(text, failure::illegalFunctionCall);
    errorLevel_ = 255;
  };
  // The switches, up to the first word that is none: the text.
  for (;;) {
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
    if (rest.size() < 2 || rest.front() != '/') break;
    std::size_t end = 1;
    while (end < rest.size() && !isBlank(rest[end]) && rest[end] != '/') ++end;
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    std::string_view value = word.substr(2);
    if (!value.empty() && value.front() == ':') value.remove_prefix(1);
    switch (upperCase(word[1])) {
      case 'C':
        if (value.empty()) return bad(message::choiceKeys);
        keys = std::string(value);
        break;
      case 'N':
        showKeys = false;
        break;
      case 'S':
        caseMatters = true;
        break;
      case 'T': {
        const std::size_t comma = value.find(',');
        const std::string_view digits = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        if (comma != 1 || digits.empty() || digits.size() > 2 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos) {
          return bad(message::choiceTimeout);
        }
        timed = true;
        fallback = value[0];
        seconds = std::stoi(std::string(digits));
        break;
      }
      default:
        return bad(std::string(message::choiceInvalidSwitch) + std::string(word));
    }
  }
  if (!caseMatters) {
    for (char& c : keys) c = upperCase(c);
    fallback = upperCase(fallback);
  }
  if (timed && keys.find(fallback) == std::string::npos) return bad(message::choiceDefault);
  // The text, without one pair of quotes around it.
  std::string text(rest);
  while (!text.empty() && isBlank(text.back())) text.pop_back();
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  std::string prompt = text;
  if (showKeys) {
    prompt += '[';
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i > 0) prompt += ',';
      prompt += keys[i];
    }
    prompt += "]?";
  }
  char chosen = timed ? fallback : keys.front();
  const int timeoutMs = timed ? seconds * 1000 : -1;
  if (isatty(STDIN_FILENO) == 1) {
    for (;;) {
      const int key = readKey(prompt, timeoutMs);
      prompt.clear();
      if (key < 0) break;  // the time ran out, or the input ended
      const char c = caseMatters ? static_cast<char>(key) : upperCase(static_cast<char>(key));
      if (keys.find(c) != std::string::npos) {
        chosen = c;
        break;
      }
      writeOut("\a");  // not one of the keys
    }
  } else {
    // A pipe or a file: its bytes one at a time, each one that is no key
    // (the CR LF after "ECHO N|") passed over in silence; its end leaves
    // the default.
    writeOut(prompt);
    for (int byte; (byte = readInputByte(timeoutMs)) >= 0;) {
      const char c = caseMatters ? static_cast<char>(byte) : upperCase(static_cast<char>(byte));
      if (keys.find(c) != std::string::npos) {
        chosen = c;
        break;
      }
    }
  }
  say(std::string(1, chosen));
  errorLevel_ = static_cast<int>(keys.find(chosen)) + 1;
}

}  // namespace corvelan::shell
