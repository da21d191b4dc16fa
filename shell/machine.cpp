// The commands about the machine and its console: PROMPT, DATE, TIME, VOL,
// BREAK, VERIFY, CHCP, LH (LOADHIGH), CTTY and TRUENAME. The clock is the
// host's: DATE and TIME show it and never set it.
#include <unistd.h>

#include "base/failure.h"
#include "base/text.h"
#include "base/version.h"
#include "dos/hostnames.h"
#include "shell/console.h"
#include "shell/expansion.h"
#include "shell/filenames.h"
#include "shell/interpreter.h"
#include "shell/prompt.h"

namespace corvelan::shell {

namespace {

constexpr std::string_view kCodePage = "437";

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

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

// A wildcard component in the form TRUENAME shows it: each "*" filled
// with "?" to the end of its part ("*.TXT" is "????????.TXT").
std::string filledComponent(const std::string& component) {
  const std::string name = dos::componentDosName(component);
  const std::size_t dot = name.find('.');
  auto fill = [](std::string_view part, std::size_t width) {
    const std::size_t star = part.find('*');
    if (star == std::string_view::npos) return std::string(part);
    std::string out(part.substr(0, star));
    if (out.size() < width) out.append(width - out.size(), '?');
    return out;
  };
  if (dot == std::string::npos) return fill(name, 8);
  return fill(std::string_view(name).substr(0, dot), 8) + "." + fill(std::string_view(name).substr(dot + 1), 3);
}

}  // namespace

void Interpreter::setPrompt(const CommandLine& command) {
  if (!setEnvironmentValue(environment_, "PROMPT", trimmed(command.text))) {
    refuse(message::outOfEnvironmentSpace, failure::outOfMemory);
  }
}

std::string Interpreter::prompt() const {
  PromptFacts facts;
  const char drive = drives_.currentDrive();
  facts.directory = std::string(1, drive) + ":\\" + drives_.currentDirectory(drive);
  facts.version = "corvelan-command Version " + std::string(kVersion);
  std::string setting;
  if (!environmentValue(environment_, "PROMPT", setting)) setting = kDefaultPrompt;
  if (setting.find_first_of("tTdD") != std::string::npos) facts.now = readClock();
  return promptText(setting, facts);
}

void Interpreter::showDate(const CommandLine& command) {
  if (trimmed(command.text).empty()) say("Current date is " + dateText(readClock()));
  askClock(command, message::enterNewDate, isValidDate, message::invalidDate, message::dateNotSet);
}

void Interpreter::showTime(const CommandLine& command) {
  if (trimmed(command.text).empty()) say("Current time is " + timeText(readClock()));
  askClock(command, message::enterNewTime, isValidTime, message::invalidTime, message::timeNotSet);
}

void Interpreter::volume(const CommandLine& command) {
  if (command.arguments.size() > 1) {
    refuseExtraParameter(command.arguments[1]);
    return;
  }
  char drive = drives_.currentDrive();
  if (!command.arguments.empty()) {
    const std::string& a = command.arguments[0];
    if (a.size() != 2 || a[1] != ':') {
      refuse(message::invalidDrive, failure::deviceUnavailable, a);
      return;
    }
    drive = upperCase(a[0]);
  }
  if (drive < 'A' || drive > 'Z' || !drives_.isMapped(drive)) {
    refuse(message::invalidDrive, failure::deviceUnavailable);
    return;
  }
  say("");
  say(std::string(" Volume in drive ") + drive + " has no label");
}

void Interpreter::breakSetting(const CommandLine& command) { onOff(command, "BREAK", break_); }

void Interpreter::verifySetting(const CommandLine& command) { onOff(command, "VERIFY", verify_); }

void Interpreter::codePage(const CommandLine& command) {
  if (command.arguments.empty()) {
    say("Active code page: " + std::string(kCodePage));
  } else if (command.arguments.size() > 1) {
    refuseExtraParameter(command.arguments[1]);
  } else if (command.arguments[0] != kCodePage) {
    refuse(message::invalidCodePage, failure::illegalFunctionCall, command.arguments[0]);
  }
}

void Interpreter::loadHigh(std::string_view rest) {
  // Where in memory the program goes means nothing here: the region and
  // size switches are passed over, the program runs.
  std::string_view r = trimmed(rest);
  while (r.size() >= 2 && r[0] == '/') {
    std::size_t end = 0;
    while (end < r.size() && !isBlank(r[end])) ++end;
    r = trimmed(r.substr(end));
  }
  if (r.empty()) {
    refuse(message::parameterMissing, failure::illegalFunctionCall);
    return;
  }
  executeSegment(r);
}

void Interpreter::console(const CommandLine& command) {
  if (!oneArgument(command)) return;
  const std::string device = deviceOf(command.arguments[0]);
  // A console reads and writes: no printer.
  if (device.empty() || device == "PRN" || device.starts_with("LPT")) {
    refuse(message::invalidDevice, failure::deviceUnavailable, command.arguments[0]);
    return;
  }
  if (!devices_.makeConsole(device)) refuse(message::invalidDevice, failure::deviceUnavailable, device);
}

void Interpreter::trueName(const CommandLine& command) {
  if (command.arguments.size() > 1) {
    refuseExtraParameter(command.arguments[1]);
    return;
  }
  const std::string name = command.arguments.empty() ? std::string(".") : command.arguments[0];
  if (const std::string device = deviceOf(name); !device.empty()) {
    say(std::string(1, drives_.currentDrive()) + ":/" + device);
    return;
  }
  dos::QualifiedName q;
  if (!qualify(name, q, message::pathNotFound)) return;
  std::string directory;
  if (dos::resolveParentDirectory(fs_, drives_, q, directory) < 0) {
    refuse(message::pathNotFound, failure::pathNotFound, q.text);
    return;
  }
  std::string text = std::string(1, q.drive) + ":\\";
  bool first = true;
  for (const std::string& c : q.components()) {
    if (c.empty()) continue;
    if (!first) text += '\\';
    text += filledComponent(c);
    first = false;
  }
  say(text);
}

}  // namespace corvelan::shell
