/*
 * Holds one static table of settings, keyed by name and program, and answers lookups and the
 * --help text from it. The rows for settings in seconds take their default and range texts from
 * the same Seconds bounds that callers can hand to secondsOf, so the help and the check agree.
 * secondsOf itself does not look at the table: it searches the environment it is given and reports
 * a bad value through notice. Help text goes through addWrapped, which lays out each row's use and
 * default in a fixed column.
 */
#include "base/environmentsettings.h"

#include <array>
#include <cstdlib>

#include "base/notice.h"

namespace corvelan::settings {

namespace {

using enum Program;

// A text made at compile time, so that the table's texts of the seconds
// settings are made from their bounds.
struct FixedText {
  // The appends do not check this size. The longest text of range, two ten-digit numbers with " to
  // " between them, takes 24 bytes, and the hand-off's values text takes 23.
  char bytes[48] = {};
  std::size_t size = 0;
  constexpr FixedText& operator+=(std::string_view text) {
    for (const char c : text) bytes[size++] = c;
    return *this;
  }
  // Takes numbers from 0 up. The digits come out lowest first and are then copied backwards: 900
  // is stored as 0, 0, 9 and written as "900". The do-while makes 0 give "0" and not an empty
  // text.
  constexpr FixedText& operator+=(int number) {
    char digits[12] = {};
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0);
    while (n > 0) bytes[size++] = digits[--n];
    return *this;
  }
  // The view points into this object, so it must not outlive it.
  constexpr std::string_view view() const { return {bytes, size}; }
};

// "least to most".
constexpr FixedText range(const Seconds& bounds) {
  FixedText t;
  t += bounds.least;
  t += " to ";
  t += bounds.most;
  return t;
}

constexpr FixedText number(int value) {
  FixedText t;
  t += value;
  return t;
}

// These are named constants, not temporaries, because the table's rows keep views into their
// bytes.
constexpr FixedText kHandoffWaitDefault = number(kHandoffWaitSeconds.fallback);
// The += returns a reference to the temporary from range; the constant copies it before the
// temporary ends. The result is "0 to 999999; 0: no wait".
constexpr FixedText kHandoffWaitValues = range(kHandoffWaitSeconds) += "; 0: no wait";
constexpr FixedText kCommandTimeoutDefault = number(kCommandTimeoutSeconds.fallback);
constexpr FixedText kCommandTimeoutValues = range(kCommandTimeoutSeconds);

// The texts of whenUnset and values are those of the manual pages, which
// say them word for word.
constexpr std::array kTable = {
    // corvelan
    Setting{.name = kDrive, .member = "<L>", .program = corvelan, .use = "the host directory of drive L:",
            .whenUnset = "not mapped", .values = "L: A to Z"},
    Setting{.name = kComspec, .program = corvelan, .use = "the DOS name of the interpreter of each command line",
            .whenUnset = "\\COMMAND.COM on the current drive", .values = "a DOS name"},
    Setting{.name = kHandoffWait, .program = corvelan,
            .use = "seconds the hand-off waits for the BBS to take mail.in",
            .whenUnset = kHandoffWaitDefault.view(), .values = kHandoffWaitValues.view()},
    Setting{.name = kCommandTimeout, .program = corvelan, .use = "seconds each command line may take",
            .whenUnset = kCommandTimeoutDefault.view(), .values = kCommandTimeoutValues.view()},
    Setting{.name = kBbsConfig, .program = corvelan,
            .use = "the BBS's fbb.conf that --check and --setup read, and the run for the routing of its reports",
            .whenUnset = "/etc/ax25/fbb/fbb.conf", .values = ""},
    Setting{.name = kTemporaryDirectory, .program = corvelan, .use = "where --dry-run makes its scratch copy",
            .whenUnset = "/tmp", .values = ""},
    Setting{.name = kHostPath, .program = corvelan,
            .use = "where --check looks for the host programs STATUS.BAT runs, systemctl and crontab",
            .whenUnset = "no host program is found", .values = ""},
    // corvelan-command
    Setting{.name = kDrive, .member = "<L>", .program = command, .use = "the host directory of drive L:",
            .whenUnset = "not mapped", .values = "L: A to Z"},
    Setting{.name = kComspec, .program = command, .use = "the interpreter's own DOS name, which SET lists",
            .whenUnset = "the DOS name of the file it was started from, else C:\\COMMAND.COM", .values = "a DOS name"},
    Setting{.name = kDevice, .member = "<port>", .program = command,
            .use = "the host file what is written to a port is appended to", .whenUnset = "dropped",
            .values = "port: LPT1 to LPT3, COM1 to COM4"},
    Setting{.name = kHostPath, .program = command, .use = "where host programs are looked for",
            .whenUnset = "no host program is found", .values = ""},
    Setting{.name = kDosPath, .program = command, .use = "the DOS PATH the interpreter starts with",
            .whenUnset = "none", .values = "DOS directories separated by ;"},
    Setting{.name = kDirectorySwitches, .program = command, .use = "switches DIR takes before the line's own",
            .whenUnset = "none", .values = ""},
    Setting{.name = kTemporaryDirectory, .program = command, .use = "where a pipe's temporary file is made",
            .whenUnset = "/tmp", .values = ""},
    Setting{.name = kDosState, .program = command, .use = "where the interpreter starts",
            .whenUnset = "the drive whose root holds the host working directory, else C:", .values = "",
            .internal = true},
    Setting{.name = kReportFd, .program = command,
            .use = "the descriptor the final drive state and the outcome are written to",
            .whenUnset = "nothing is written", .values = "", .internal = true},
    Setting{.name = kNoReplace, .program = command, .use = "a host directory in which COPY replaces no entry",
            .whenUnset = "COPY replaces its destination", .values = "", .internal = true},
    Setting{.name = kWriteThrough, .program = command,
            .use = "a target host path and the name of the file beside it that COPY writes it through",
            .whenUnset = "COPY writes through a temporary of its own", .values = "", .internal = true},
    // corvelan-logreport
    Setting{.name = kBbsConfig, .program = logreport, .use = "the BBS's configuration file, read without --config",
            .whenUnset = "/etc/ax25/fbb/fbb.conf", .values = ""},
};

}  // namespace

// The table is static, so this span and the references settingOf returns stay valid for the whole
// run.
std::span<const Setting> environmentSettings() { return kTable; }

// The name alone does not pick a row: COMSPEC, for instance, has one row for corvelan and another
// for command, with different defaults.
const Setting& settingOf(std::string_view name, Program program) {
  for (const Setting& s : kTable) {
    if (s.name == name && s.program == program) return s;
  }
  // There is no row to refer to, so a wrong pair of name and program ends the process here.
  std::abort();
}

std::string shownName(const Setting& setting) { return std::string(setting.name) + std::string(setting.member); }

int secondsOf(const std::vector<std::string>& environment, std::string_view name, const Seconds& bounds) {
  // The "=" is part of the match, so a variable whose name only begins with this one is passed
  // over.
  const std::string variable = std::string(name) + "=";
  const std::string most = std::to_string(bounds.most);
  for (const std::string& e : environment) {
    if (!e.starts_with(variable)) continue;
    const std::string value = e.substr(variable.size());
    if (value.empty()) return bounds.fallback;  // as an EnvironmentFile leaves an unset one
    // The length and digit tests must come before std::stoi, which throws on text without digits
    // and on numbers too big for int. With bounds 1 to 999999, "900" passes, "1000000" is refused
    // by its seven characters, "5s" and "-1" by the digit test, and "0" by the lower bound.
    // Leading zeros count towards the length, so "0000900" is refused.
    if (value.size() <= most.size() && value.find_first_not_of("0123456789") == std::string::npos &&
        std::stoi(value) >= bounds.least && std::stoi(value) <= bounds.most) {
      return std::stoi(value);
    }
    notice(e + " is no whole number of seconds (" + std::string(range(bounds).view()) + "); " +
           std::string(bounds.taken) + " " + std::to_string(bounds.fallback) + " s");
  }
  return bounds.fallback;
}

namespace {

// `text` in words from the help's column, each line up to its width; the
// first line goes on after `line`.
void addWrapped(std::string& out, std::string line, std::string_view text) {
  constexpr std::size_t kWidth = 79;
  // What the caller put in `line` sets the indent: later lines start with as many blanks as it had
  // characters.
  const std::size_t start = line.size();
  bool first = true;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    // A word that ends exactly in column 79 still fits: 70 characters, a blank and 8 letters stay
    // on the line, 9 letters wrap. The first word on a line is not tested, so a word wider than
    // the space is written whole and does not leave an empty line before it.
    if (!first && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line.assign(start, ' ');
      first = true;
    }
    if (!first) line += ' ';
    line += word;
    first = false;
    // Steps over the blank; after the last word this lies past the end of the text and stops the
    // loop.
    at = end + 1;
  }
  out += line + "\n";
}

}  // namespace

std::string environmentHelp(Program program) {
  constexpr std::size_t kColumn = 28;
  std::string out = "Environment:\n";
  for (const Setting& s : kTable) {
    if (s.program != program || s.internal) continue;
    std::string line = "  " + shownName(s);
    // At least two blanks must stay between the name and the text column. "
    // CORVELAN_COMMAND_TIMEOUT" has 26 characters and just fits; a longer name gets a line of its
    // own, and the text starts on the next one.
    if (line.size() + 2 > kColumn) {
      out += line + "\n";
      line.clear();
    }
    // Pads a short name, or a line just cleared, to the column where addWrapped begins.
    line.resize(kColumn, ' ');
    addWrapped(out, line, s.use);
    std::string unset = "default: " + std::string(s.whenUnset);
    if (!s.values.empty()) unset += "; " + std::string(s.values);
    addWrapped(out, std::string(kColumn, ' '), unset);
  }
  return out;
}

}  // namespace corvelan::settings
