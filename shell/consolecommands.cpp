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
#include "shell/switches.h"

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

// What CHOICE's switches ask for.
struct ChoiceOptions {
  std::string keys = "YN";
  bool showKeys = true, caseMatters = false, timed = false;
  char fallback = 0;
  int seconds = 0;
  std::string refusal;  // the message of a wrong switch
};

// The switches of CHOICE, each a letter and the rest of its word: DOS's
// CHOICE looks at the letter of /N and /S alone ("/NX" is /N).
constexpr Switch kChoiceSwitches[] = {{'C', true}, {'N', true}, {'S', true}, {'T', true}};

// Takes the switches at the start of the text into `options` (its keys in
// upper case unless /S); the text after them.
std::string_view takeChoiceSwitches(std::string_view text, ChoiceOptions& options) {
  TakenWords taken;
  const std::string_view rest = takeLeadingSwitches(text, {kChoiceSwitches}, taken);
  for (const SwitchWord& w : taken.words) {
    const std::string_view value = w.value;
    if (w.letter == 'C') {
      if (value.empty()) {
        options.refusal = message::choiceKeys;
        return rest;
      }
      options.keys = value;
    } else if (w.letter == 'N') {
      options.showKeys = false;
    } else if (w.letter == 'S') {
      options.caseMatters = true;
    } else if (w.letter == 'T') {
      // c,nn: the choice, then at most two digits of seconds.
      const std::size_t comma = value.find(',');
      const std::string_view digits = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
      if (comma != 1 || digits.empty() || digits.size() > 2 ||
          digits.find_first_not_of("0123456789") != std::string_view::npos) {
        options.refusal = message::choiceTimeout;
        return rest;
      }
      options.timed = true;
      options.fallback = value[0];
      options.seconds = std::stoi(std::string(digits));
    }
  }
  if (!taken.refused.empty()) {
    options.refusal = std::string(message::choiceInvalidSwitch) + taken.refused;
    return rest;
  }
  if (!options.caseMatters) {
    for (char& k : options.keys) k = upperCase(k);
    options.fallback = upperCase(options.fallback);
  }
  if (options.timed && options.keys.find(options.fallback) == std::string::npos) options.refusal = message::choiceDefault;
  return rest;
}

// The text, without one pair of quotes around it, then the keys ("[Y,N]?")
// unless /N.
std::string choicePrompt(std::string_view rest, const ChoiceOptions& options) {
  std::string prompt(rest);
  while (!prompt.empty() && isBlank(prompt.back())) prompt.pop_back();
  if (prompt.size() >= 2 && prompt.front() == '"' && prompt.back() == '"') prompt = prompt.substr(1, prompt.size() - 2);
  if (options.showKeys) {
    prompt += '[';
    for (std::size_t i = 0; i < options.keys.size(); ++i) {
      if (i > 0) prompt += ',';
      prompt += options.keys[i];
    }
    prompt += "]?";
  }
  return prompt;
}

// Shows the prompt and takes the key chosen: on a terminal a key typed (a
// wrong one beeps); from a pipe or a file its bytes one at a time, each one
// that is no key (the CR LF after "ECHO N|") passed over in silence. The
// end of the input or of the time leaves the default.
char readChoice(const ChoiceOptions& options, std::string prompt) {
  const auto asKey = [&](int byte) {
    return options.caseMatters ? static_cast<char>(byte) : upperCase(static_cast<char>(byte));
  };
  const int timeoutMs = options.timed ? options.seconds * 1000 : -1;
  if (isatty(STDIN_FILENO) == 1) {
    for (;;) {
      const int key = readKey(prompt, timeoutMs);
      prompt.clear();
      if (key < 0) break;  // the time ran out, or the input ended
      if (options.keys.find(asKey(key)) != std::string::npos) return asKey(key);
      writeOut("\a");  // not one of the keys
    }
  } else {
    writeOut(prompt);
    for (int byte; (byte = readInputByte(timeoutMs)) >= 0;) {
      if (options.keys.find(asKey(byte)) != std::string::npos) return asKey(byte);
    }
  }
  return options.timed ? options.fallback : options.keys.front();
}

}  // namespace

void choose(CommandContext& c, const CommandLine& command) {
  ChoiceOptions options;
  const std::string_view text = takeChoiceSwitches(command.text, options);
  if (!options.refusal.empty()) {
    refuse(options.refusal, failure::illegalFunctionCall);
    c.setErrorLevel(255);
    return;
  }
  const char chosen = readChoice(options, choicePrompt(text, options));
  say(std::string(1, chosen));
  c.setErrorLevel(static_cast<int>(options.keys.find(chosen)) + 1);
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
