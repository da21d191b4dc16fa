// The commands of the machine and its console: CHOICE, PAUSE, DATE, TIME,
// VER, CLS, VOL, BREAK, VERIFY, CHCP and CTTY.
//
// CHOICE [/C[:]keys] [/N] [/S] [/T[:]c,nn] [text]: shows the text and the
// keys ("[Y,N]?"), takes one of them and makes its place the errorlevel
// (1 for the first). On a terminal it waits for a key (nn seconds at most
// with /T, then c; a wrong key beeps). Off a terminal it reads standard
// input a byte at a time, as "ECHO N| CHOICE" answers: a byte that is one
// of the keys chooses it, any other is passed over, and at the end of the
// input it takes c, or the first key, at once; with /T it waits at most nn
// seconds for each byte, without /T as long as the input stays open (the
// command line's time limit ends that). A wrong switch is errorlevel 255.
#include "shell/consolecommands.h"

#include <unistd.h>

#include "base/failure.h"
#include "base/text.h"
#include "base/version.h"
#include "shell/answers.h"
#include "shell/console.h"
#include "shell/prompt.h"

namespace corvelan::shell {

namespace {

constexpr std::string_view kCodePage = "437";

// One line of standard input, without its line end, read a byte at a time
// so that what follows stays for the next reader; false at the end of the
// input with nothing read.
bool readAnswer(std::string& line) {
  line.clear();
  bool any = false;
  for (char c; ::read(STDIN_FILENO, &c, 1) == 1;) {
    any = true;
    if (c == '\n') break;
    if (c != '\r') line += c;
  }
  // Typed on a terminal, the line end was shown; read from elsewhere, it is
  // said, so that what follows starts a line of its own.
  if (isatty(STDIN_FILENO) != 1) say("");
  return any;
}

// DATE and TIME: the clock shown, then the new value asked for until it is
// none (kept) or a valid one, which is refused as the host's clock is not
// set from here.
void askClock(const CommandLine& command, std::string_view question, bool (*valid)(std::string_view),
              std::string_view invalid, std::string_view refusal) {
  std::string answer(trimmed(command.text));
  for (;;) {
    if (!answer.empty()) {
      if (valid(answer)) {
        refuse(refusal, failure::illegalFunctionCall);
        return;
      }
      say(invalid);
    }
    writeOut(question);
    if (!readAnswer(answer)) return;
    answer = std::string(trimmed(answer));
    if (answer.empty()) return;
  }
}

// BREAK and VERIFY: shown, or set ON or OFF.
void onOff(const CommandLine& command, std::string_view name, bool& setting) {
  const std::string_view text = trimmed(command.text);
  if (text.empty()) {
    say(std::string(name) + (setting ? " is on" : " is off"));
  } else if (sameWord(text, "ON") || sameWord(text, "OFF")) {
    setting = sameWord(text, "ON");
  } else {
    refuse(message::mustSpecifyOnOrOff, failure::illegalFunctionCall);
  }
}

}  // namespace

void choose(CommandContext& c, const CommandLine& command) {
  std::string keys = "YN";
  bool showKeys = true, caseMatters = false, timed = false;
  char fallback = 0;
  int seconds = 0;
  std::string_view rest = command.text;
  const auto bad = [&](std::string_view text) {
    refuse(text, failure::illegalFunctionCall);
    c.setErrorLevel(255);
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
  c.setErrorLevel(static_cast<int>(keys.find(chosen)) + 1);
}

void pause(CommandContext&, const CommandLine&) {
  // On a terminal: one key, without waiting for the line end and without
  // showing it.
  readKey(message::pressAnyKey);
  say("");
}

void showDate(CommandContext&, const CommandLine& command) {
  if (trimmed(command.text).empty()) say("Current date is " + dateText(readClock()));
  askClock(command, message::enterNewDate, isValidDate, message::invalidDate, message::dateNotSet);
}

void showTime(CommandContext&, const CommandLine& command) {
  if (trimmed(command.text).empty()) say("Current time is " + timeText(readClock()));
  askClock(command, message::enterNewTime, isValidTime, message::invalidTime, message::timeNotSet);
}

void volume(CommandContext& c, const CommandLine& command) {
  if (command.arguments.size() > 1) {
    refuseExtraParameter(command.arguments[1]);
    return;
  }
  char drive = c.drives.currentDrive();
  if (!command.arguments.empty()) {
    const std::string& a = command.arguments[0];
    if (a.size() != 2 || a[1] != ':') {
      refuse(message::invalidDrive, failure::deviceUnavailable, a);
      return;
    }
    drive = upperCase(a[0]);
  }
  if (drive < 'A' || drive > 'Z' || !c.drives.isMapped(drive)) {
    refuse(message::invalidDrive, failure::deviceUnavailable);
    return;
  }
  say("");
  say(std::string(" Volume in drive ") + drive + " has no label");
}

void breakSetting(CommandContext& c, const CommandLine& command) { onOff(command, "BREAK", c.machine.breakOn); }

void verifySetting(CommandContext& c, const CommandLine& command) { onOff(command, "VERIFY", c.machine.verifyOn); }

void codePage(CommandContext&, const CommandLine& command) {
  if (command.arguments.empty()) {
    say("Active code page: " + std::string(kCodePage));
  } else if (command.arguments.size() > 1) {
    refuseExtraParameter(command.arguments[1]);
  } else if (command.arguments[0] != kCodePage) {
    refuse(message::invalidCodePage, failure::illegalFunctionCall, command.arguments[0]);
  }
}

void console(CommandContext& c, const CommandLine& command) {
  if (!oneArgument(command)) return;
  const std::string device = deviceOf(command.arguments[0]);
  // A console reads and writes: no printer.
  if (device.empty() || device == "PRN" || device.starts_with("LPT")) {
    refuse(message::invalidDevice, failure::deviceUnavailable, command.arguments[0]);
    return;
  }
  if (!c.devices.makeConsole(device)) refuse(message::invalidDevice, failure::deviceUnavailable, device);
}

void showVersion(CommandContext&, const CommandLine&) {
  say("");
  say("corvelan-command Version " + std::string(kVersion));
  say("");
}

void clearScreen(CommandContext&, const CommandLine&) {
  if (isatty(STDOUT_FILENO) == 1) writeOut("\x1b[H\x1b[2J");
}

}  // namespace corvelan::shell
