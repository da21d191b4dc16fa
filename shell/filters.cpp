// FIND, SORT and MORE: the DOS filters, reading standard input or the files
// named, text up to its first 0x1A, lines ended by LF (a CR before it is
// part of the line end); every line they write ends with CR LF. They run
// inside the interpreter, so they work in pipes and with redirections like
// any built-in command.
#include "shell/filters.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "base/failure.h"
#include "base/text.h"
#include "dos/hostnames.h"
#include "dos/uniquefd.h"
#include "shell/answers.h"
#include "shell/console.h"
#include "shell/filenames.h"
#include "shell/switches.h"

namespace corvelan::shell {

namespace {

constexpr std::size_t kReadBuffer = 64 * 1024;

using ReadBytes = std::function<long(char*, std::size_t)>;

long readStandardInput(char* buffer, std::size_t count) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -errno : static_cast<long>(n);
  }
}

// Calls `line` with each line of the text `read` gives, without its line
// end, up to the first 0x1A; a last line without LF counts when it holds
// anything. False when a read was refused.
bool forEachLine(const ReadBytes& read, const std::function<void(std::string_view)>& line) {
  std::string buffer(kReadBuffer, '\0');
  std::string pending;
  for (;;) {
    const long n = read(buffer.data(), buffer.size());
    if (n < 0) return false;
    std::string_view got(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t stop = got.find('\x1a');
    const bool end = n == 0 || stop != std::string_view::npos;
    if (stop != std::string_view::npos) got = got.substr(0, stop);
    for (std::size_t lf; (lf = got.find('\n')) != std::string_view::npos; got.remove_prefix(lf + 1)) {
      std::string_view text = got.substr(0, lf);
      if (!pending.empty()) {
        pending.append(text);
        text = pending;
      }
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      line(text);
      pending.clear();
    }
    pending.append(got);
    if (end) {
      std::string_view text = pending;
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      if (!pending.empty()) line(text);
      return true;
    }
  }
}

// Output gathered and written in large pieces.
class Output {
 public:
  ~Output() { flush(); }
  void line(std::string_view text) {
    bytes_.append(text);
    bytes_ += "\r\n";
    if (bytes_.size() >= kReadBuffer) flush();
  }
  void flush() {
    writeOut(bytes_);
    bytes_.clear();
  }

 private:
  std::string bytes_;
};

// The words of a command's text split on blanks and tabs, a quoted text
// ("a b", with "" for a quote inside) one word with its quotes.
std::vector<std::string> quotedWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    bool quoted = false;
    while (i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
      if (text[i] == '"') {
        if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
          word += "\"\"";
          i += 2;
          continue;
        }
        quoted = !quoted;
      }
      word += text[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

// The place of a byte in SORT's order, as code page 437 collates: letters
// without their case, an accented letter with its plain one (é with E, ñ
// with N), every other byte by its value.
unsigned char collationKey(char c) {
  static constexpr char kAccented[] = "CUEAAAACEEEIIIAAE\x91\x92OOOUUYOU";  // 0x80 to 0x9A
  static constexpr char kAcute[] = "AIOUNN";                                // 0xA0 to 0xA5
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x80 && b <= 0x9A) return static_cast<unsigned char>(kAccented[b - 0x80]);
  if (b >= 0xA0 && b <= 0xA5) return static_cast<unsigned char>(kAcute[b - 0xA0]);
  return static_cast<unsigned char>(upperCase(c));
}

bool containsText(std::string_view line, std::string_view wanted, bool ignoreCase) {
  if (!ignoreCase) return line.find(wanted) != std::string_view::npos;
  return std::search(line.begin(), line.end(), wanted.begin(), wanted.end(), [](char a, char b) {
           return upperCase(a) == upperCase(b);
         }) != line.end();
}

// Opens each file a name matches (a wildcard's in name order) and hands
// its reader to `use` with the name it is shown by; a name that matches
// nothing says "File not found - NAME". False when one was not found or
// could not be read.
bool readNamedFiles(CommandContext& c, const std::string& name,
                    const std::function<void(const std::string&, const ReadBytes&)>& use) {
  dos::QualifiedName q;
  if (!c.qualify(name, q, message::fileNotFound)) return false;
  std::vector<dos::FoundFile> found;
  if (q.hasWildcard) {
    if (dos::findFiles(c.fs, c.drives, q, found) < 0) found.clear();
  } else {
    dos::HostName host;
    if (dos::resolveHostName(c.fs, c.drives, q, host) == 0 && host.exists && host.type == dos::HostEntry::Type::regular) {
      found.push_back({dos::componentDosName(q.components().back()), host.path, host.type});
    }
  }
  if (found.empty()) {
    refuse(std::string(message::fileNotFound) + " - " + upperCased(name), failure::fileNotFound);
    return false;
  }
  bool ok = true;
  const std::string shownDirectory = typedDirectory(name);
  for (const dos::FoundFile& f : found) {
    const dos::UniqueFd file(c.fs, c.fs.openForReading(f.hostPath));
    if (!file) {
      refuse(std::string(message::accessDenied) + " - " + shownDirectory + f.dosName, failure::pathFileAccessError);
      ok = false;
      continue;
    }
    const int handle = file.get();
    use(q.hasWildcard ? shownDirectory + f.dosName : upperCased(name),
        [&c, handle](char* buffer, std::size_t count) { return c.fs.readBytes(handle, buffer, count); });
  }
  return ok;
}

// What FIND is asked for.
struct FindOptions {
  bool invert = false, count = false, numbers = false, ignoreCase = false;
  std::string wanted;
  std::vector<std::string> names;
  std::string_view refusal;
};

// The words of the text, not the arguments: the quoted text is one word
// with its blanks, which no table of switches can say. False, with the
// refusal, for a wrong switch or no text.
bool takeFindWords(std::string_view text, FindOptions& options) {
  static constexpr Switch kSwitches[] = {{'V'}, {'C'}, {'N'}, {'I'}};
  bool haveText = false;
  for (const std::string& word : quotedWords(text)) {
    if (word.front() == '"' && !haveText) {
      // The text between the quotes, "" standing for one quote.
      const std::size_t close = word.size() > 1 && word.back() == '"' ? word.size() - 1 : word.size();
      for (std::size_t i = 1; i < close; ++i) {
        options.wanted += word[i];
        if (word[i] == '"') ++i;
      }
      haveText = true;
    } else if (word.front() == '/') {
      const TakenWords taken = takeSwitches(std::span(&word, 1), {kSwitches, true});
      if (!taken.refused.empty()) {
        options.refusal = message::findInvalidSwitch;
        return false;
      }
      options.invert = options.invert || taken.has('V');
      options.count = options.count || taken.has('C');
      options.numbers = options.numbers || taken.has('N');
      options.ignoreCase = options.ignoreCase || taken.has('I');
    } else if (haveText) {
      options.names.push_back(word);
    } else {
      break;
    }
  }
  if (!haveText) options.refusal = message::findBadParameters;
  return haveText;
}

// The search through one text after another: the lines shown (under the
// name of each file) or counted.
struct Search {
  const FindOptions& options;
  Output& out;
  bool anyFound = false;
  bool failed = false;

  void through(const ReadBytes& read, const std::string& header) {
    std::size_t matches = 0;
    std::size_t number = 0;
    if (!header.empty() && !options.count) {
      out.line("");
      out.line("---------- " + header);
    }
    const bool whole = forEachLine(read, [&](std::string_view line) {
      ++number;
      if (containsText(line, options.wanted, options.ignoreCase) == options.invert) return;
      ++matches;
      if (options.count) return;
      if (options.numbers) {
        out.line("[" + std::to_string(number) + "]" + std::string(line));
      } else {
        out.line(line);
      }
    });
    if (!whole) {
      refuse(message::readError, failure::pathFileAccessError, header);
      failed = true;
    }
    if (options.count) {
      if (!header.empty()) out.line("");
      out.line(header.empty() ? std::to_string(matches) : "---------- " + header + ": " + std::to_string(matches));
    }
    anyFound = anyFound || matches > 0;
  }
};

}  // namespace

void findText(CommandContext& c, const CommandLine& command) {
  FindOptions options;
  if (!takeFindWords(command.text, options)) {
    refuse(options.refusal, failure::illegalFunctionCall);
    c.setErrorLevel(2);
    return;
  }
  Output out;
  Search search{options, out};
  if (options.names.empty()) {
    search.through(readStandardInput, "");
  } else {
    for (const std::string& name : options.names) {
      out.flush();
      if (!readNamedFiles(c, name, [&](const std::string& shown, const ReadBytes& read) { search.through(read, shown); })) {
        search.failed = true;
      }
    }
  }
  c.setErrorLevel(search.failed ? 2 : search.anyFound ? 0 : 1);
}

void sortLines(CommandContext& c, const CommandLine& command) {
  bool reverse = false;
  std::size_t column = 1;
  std::vector<std::string> names;
  static constexpr Switch kSwitches[] = {{'R'}};
  for (const std::string& a : command.arguments) {
    SwitchWord w;
    if (a.front() != '/') {
      names.push_back(a);
    } else if (takeSwitch(a, {kSwitches}, w)) {
      reverse = true;
    } else if (a.size() > 2 && a[1] == '+' && a.find_first_not_of("0123456789", 2) == std::string::npos &&
               a.size() < 8 && std::stoul(a.substr(2)) > 0) {
      // /+n, a column number after a "+", is no letter of the table.
      column = std::stoul(a.substr(2));
    } else {
      refuse(std::string(message::invalidSwitch) + a, failure::illegalFunctionCall);
      return;
    }
  }
  if (names.size() > 1) {
    refuseExtraParameter(names[1]);
    return;
  }
  // The lines one after another in one text, each known by where it
  // starts and its length: a line costs its bytes and two numbers, so a
  // large file (or one of many empty lines) sorts in little more memory
  // than its size.
  struct Line {
    std::size_t start, size;
  };
  std::string text;
  std::vector<Line> lines;
  const auto collect = [&](std::string_view line) {
    lines.push_back({text.size(), line.size()});
    text.append(line);
  };
  if (names.empty()) {
    if (!forEachLine(readStandardInput, collect)) refuse(message::readError, failure::pathFileAccessError);
  } else if (!readNamedFiles(c, names[0], [&](const std::string& shown, const ReadBytes& read) {
               if (!forEachLine(read, collect)) refuse(message::readError, failure::pathFileAccessError, shown);
             })) {
    return;
  }
  // From the column on, in code page 437's order; lines equal there keep
  // their order.
  const std::size_t from = column - 1;
  const auto tail = [&text, from](const Line& l) {
    return from < l.size ? std::string_view(text).substr(l.start + from, l.size - from) : std::string_view();
  };
  std::stable_sort(lines.begin(), lines.end(), [&tail, reverse](const Line& a, const Line& b) {
    const std::string_view x = tail(a);
    const std::string_view y = tail(b);
    const auto less = [](std::string_view p, std::string_view q) {
      return std::lexicographical_compare(p.begin(), p.end(), q.begin(), q.end(),
                                          [](char c, char d) { return collationKey(c) < collationKey(d); });
    };
    return reverse ? less(y, x) : less(x, y);
  });
  Output out;
  for (const Line& line : lines) out.line(std::string_view(text).substr(line.start, line.size));
}

void showMore(CommandContext& c, const CommandLine& command) {
  if (command.arguments.size() > 1) {
    refuseExtraParameter(command.arguments[1]);
    return;
  }
  // A screenful at a time when someone can answer: the text comes from a
  // file named and both standard input and output are terminals. Text that
  // comes through standard input, or goes to no terminal, runs through.
  const bool paging = !command.arguments.empty() && interactive();
  const std::size_t screen = static_cast<std::size_t>(terminalRows() - 1);
  std::size_t shown = 0;
  Output out;
  const auto show = [&](std::string_view line) {
    if (paging && shown == screen) {
      out.flush();
      readKey(message::more);
      writeOut("\r\n");
      shown = 0;
    }
    out.line(line);
    ++shown;
  };
  if (command.arguments.empty()) {
    if (!forEachLine(readStandardInput, show)) refuse(message::readError, failure::pathFileAccessError);
    return;
  }
  readNamedFiles(c, command.arguments[0], [&](const std::string& shown, const ReadBytes& read) {
    if (!forEachLine(read, show)) refuse(message::readError, failure::pathFileAccessError, shown);
  });
}

}  // namespace corvelan::shell
