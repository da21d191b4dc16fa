// The batch language: IF, FOR, GOTO, LH and the prompt of the echo.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/failure.h"
#include "base/text.h"
#include "base/version.h"
#include "dos/hostnames.h"
#include "shell/answers.h"
#include "shell/batchlines.h"
#include "shell/console.h"
#include "shell/expansion.h"
#include "shell/filenames.h"
#include "shell/interpreter.h"
#include "shell/prompt.h"

namespace corvelan::shell {

namespace {

// Labels count by their first 8 characters, ignoring case.
constexpr std::size_t kLabelLength = 8;

std::string_view skipBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view skipDelimiters(std::string_view s) {
  while (!s.empty() && isDelimiter(s.front())) s.remove_prefix(1);
  return s;
}

// The next word of `s` up to a delimiter; `s` moves past it.
std::string_view takeWord(std::string_view& s) {
  // Leading delimiters go first, so an empty word means that nothing but delimiters was left. The
  // delimiter that ends the word stays in `s`.
  s = skipDelimiters(s);
  std::size_t end = 0;
  while (end < s.size() && !isDelimiter(s[end])) ++end;
  const std::string_view word = s.substr(0, end);
  s.remove_prefix(end);
  return word;
}

// The name of a label line (":END" and the like), or an empty text.
std::string_view labelOf(std::string_view line) {
  line = skipBlanks(line);
  if (line.empty() || line.front() != ':') return {};
  line.remove_prefix(1);
  return takeWord(line);
}

bool sameLabel(std::string_view a, std::string_view b) {
  // Names that differ only after the eighth character are the same label: LONGLABEL1 and
  // LONGLABEL2 both count as LONGLABE. A line without a label gives an empty `a`, which matches
  // nothing.
  return !a.empty() && sameWord(a.substr(0, kLabelLength), b.substr(0, kLabelLength));
}

bool allDigits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

}  // namespace

void Interpreter::goTo(const CommandLine& command) {
  if (batch_ == nullptr) return;  // only a batch file has labels
  std::string_view label = command.text;
  label = skipDelimiters(label);
  // labelOf gives names without their colon, so one is dropped here too: "GOTO :END" and "GOTO
  // END" look for the same name.
  if (!label.empty() && label.front() == ':') label.remove_prefix(1);
  label = takeWord(label);
  // The search starts at the top of the file whatever line is running, so a jump can go backwards,
  // and of two equal labels the first is taken.
  std::int64_t offset = 0;
  for (;;) {
    std::string line;
    const int r = readBatchLine(fs_, batch_->hostPath, offset, line);
    if (r < 0) {
      refuse(message::batchMissing, failure::fileNotFound);
      break;
    }
    if (r == 0) {
      refuse(message::labelNotFound, failure::illegalFunctionCall, label);
      break;
    }
    if (sameLabel(labelOf(line), label)) {
      // The offset has already moved past the label's line, so the batch file goes on with the
      // line after it.
      batch_->offset = offset;
      jumped_ = true;
      return;
    }
  }
  // Reached by both breaks: a file that cannot be read or a label that is not there ends the batch
  // file, and does not let it run on after the GOTO.
  batch_->ended = true;
}

void Interpreter::ifCommand(std::string_view rest) {
  std::string_view r = skipBlanks(rest);
  // Unlike takeWord this stops at blanks alone, so "EXIST==A" stays one token and is compared as
  // text, not taken as the EXIST test.
  auto token = [](std::string_view s) {
    std::size_t end = 0;
    while (end < s.size() && !isBlank(s[end])) ++end;
    return s.substr(0, end);
  };
  bool negate = false;
  // NOT is taken before the condition is looked at, and once only. "IF NOT == A ..." therefore has
  // no left text and is a syntax error.
  if (sameWord(token(r), "NOT")) {
    negate = true;
    r = skipBlanks(r.substr(3));
  }
  bool holds = false;
  const std::string_view first = token(r);
  if (sameWord(first, "EXIST") || sameWord(first, "ERRORLEVEL")) {
    r.remove_prefix(first.size());
    const std::string_view operand = takeWord(r);
    if (operand.empty()) {
      refuse(message::syntaxError, failure::illegalFunctionCall);
      return;
    }
    if (sameWord(first, "ERRORLEVEL")) {
      if (!allDigits(operand)) {
        refuse(message::syntaxError, failure::illegalFunctionCall);
        return;
      }
      // Leading zeros do not count; anything above 255 is more than every errorlevel.
      const std::string_view digits = operand.substr(std::min(operand.find_first_not_of('0'), operand.size() - 1));
      // The length is tested first, so std::stoi gets at most three digits and cannot overflow.
      // "007" is compared as 7, and "000" keeps its last zero. The test is "at least": errorlevel
      // 2 holds for 1 and 2, not for 3.
      holds = digits.size() <= 3 && errorLevel_ >= std::stoi(std::string(digits));
    } else {
      holds = exists(operand);
    }
  } else {
    // text==text, with or without blanks around "=="
    std::size_t end = 0;
    while (end < r.size() && !isBlank(r[end]) && r.substr(end, 2) != "==") ++end;
    const std::string_view left = r.substr(0, end);
    r = skipBlanks(r.substr(end));
    // An empty left side, as in "==X", is refused rather than compared, so batch lines that may
    // have an empty value need some other character on both sides.
    if (left.empty() || r.substr(0, 2) != "==") {
      refuse(message::syntaxError, failure::illegalFunctionCall);
      return;
    }
    r = skipBlanks(r.substr(2));
    const std::string_view right = token(r);
    if (right.empty()) {
      refuse(message::syntaxError, failure::illegalFunctionCall);
      return;
    }
    r.remove_prefix(right.size());
    // The comparison is exact, case included. The right side ended at a blank, so in "A==B ECHO X"
    // it is "B" and the command is "ECHO X".
    holds = left == right;
  }
  r = skipBlanks(r);
  // A missing command is an error even when the condition is false.
  if (r.empty()) {
    refuse(message::syntaxError, failure::illegalFunctionCall);
    return;
  }
  // With errorlevel 1, "IF NOT ERRORLEVEL 2 ECHO OK" has `holds` false and `negate` true, so ECHO
  // runs.
  if (holds != negate) executeSegment(r);
}

bool Interpreter::exists(std::string_view name) {
  dos::QualifiedName q;
  // A name that cannot be qualified counts as not there.
  if (dos::qualifyNameOrRefuse(cutToEightThree(withoutDeviceColon(name)), drives_, q) != 0) return false;
  if (!deviceOf(name).empty()) {
    // A device is in every directory: "IF EXIST C:\FBB\NUL" tells whether
    // the directory is there.
    std::string directory;
    return dos::resolveParentDirectory(fs_, drives_, q, directory) == 0;
  }
  std::vector<dos::FoundFile> found;
  // A failed search and one that finds nothing both answer false.
  return dos::findFiles(fs_, drives_, q, found) == 0 && !found.empty();
}

void Interpreter::forCommand(std::string_view rest) {
  std::string_view r = skipBlanks(rest);
  if (r.size() < 2 || r[0] != '%' || isDelimiter(r[1])) {
    refuse(message::syntaxError, failure::illegalFunctionCall);
    return;
  }
  // The variable is "%" and exactly one character. In "%FOO IN" the word read next is "OO", not
  // IN, which is a syntax error.
  const std::string variable(r.substr(0, 2));
  r.remove_prefix(2);
  const std::string_view in = takeWord(r);
  r = skipBlanks(r);
  // The first ")" closes the set, so no value can contain one.
  const std::size_t close = r.find(')');
  if (!sameWord(in, "IN") || r.empty() || r.front() != '(' || close == std::string_view::npos) {
    refuse(message::syntaxError, failure::illegalFunctionCall);
    return;
  }
  std::string_view set = r.substr(1, close - 1);
  r.remove_prefix(close + 1);
  const std::string_view doWord = takeWord(r);
  const std::string_view command = skipDelimiters(r);
  if (!sameWord(doWord, "DO") || command.empty()) {
    refuse(message::syntaxError, failure::illegalFunctionCall);
    return;
  }
  // inFor_ is set while the commands below run, so a FOR reached through executeSegment is refused
  // here, before its set is expanded.
  if (inFor_) {
    refuse(message::forNested, failure::illegalFunctionCall);
    return;
  }
  // The values: each word of the set, a name with wildcards standing for
  // the names of the files it matches (without their directory).
  std::vector<std::string> values;
  for (std::string_view item = takeWord(set); !item.empty(); item = takeWord(set)) {
    // A word without wildcards is taken as it stands; no file of that name need exist. A pattern
    // that cannot be searched or matches nothing adds no value, and the loop goes on with the next
    // word.
    if (item.find_first_of("*?") == std::string_view::npos) {
      values.emplace_back(item);
      continue;
    }
    dos::QualifiedName q;
    std::vector<dos::FoundFile> found;
    if (dos::qualifyNameOrRefuse(cutToEightThree(item), drives_, q) != 0 || dos::findFiles(fs_, drives_, q, found) < 0) {
      continue;
    }
    for (const dos::FoundFile& f : found) values.push_back(f.dosName);
  }
  inFor_ = true;
  // The values were all gathered beforehand, so files that the commands make or delete do not
  // change what the loop goes through.
  for (const std::string& value : values) {
    std::string line;
    for (std::size_t i = 0; i < command.size(); ++i) {
      // Each "%" and letter in the exact case of the variable is replaced, also inside a longer
      // word: with %F as A.TXT, "COPY %F %F.BAK" becomes "COPY A.TXT A.TXT.BAK". The extra step of
      // `i` passes over the letter.
      if (command.substr(i, 2) == variable) {
        line += value;
        ++i;
      } else {
        line += command[i];
      }
    }
    if (batch_ != nullptr && echo_) showCommand(line);
    executeSegment(line);
    // Leaves by break, not return, so that inFor_ is cleared; left set, it would make the next FOR
    // a nested one.
    if (stopped()) break;
  }
  inFor_ = false;
}

std::string Interpreter::prompt() const {
  PromptFacts facts;
  const char drive = drives_.currentDrive();
  facts.directory = std::string(1, drive) + ":\\" + drives_.currentDirectory(drive);
  facts.version = "corvelan-command Version " + std::string(kVersion);
  std::string setting;
  if (!environmentValue(environment_, "PROMPT", setting)) setting = kDefaultPrompt;
  // The clock is read only when the setting holds a T or D in either case. A plain letter in the
  // text also counts, which costs just an unneeded reading.
  if (setting.find_first_of("tTdD") != std::string::npos) facts.now = readClock();
  return promptText(setting, facts);
}

void Interpreter::loadHigh(std::string_view rest) {
  // Where in memory the program goes means nothing here: the region and
  // size switches are passed over, the program runs.
  std::string_view r = trimmed(rest);
  // Any word that starts with "/" and has at least one more character is dropped up to the next
  // blank: "/L:1,200 /S PROG X" leaves "PROG X". A "/" alone at the end is not dropped and goes on
  // as the command.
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

}  // namespace corvelan::shell
