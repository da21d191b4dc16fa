// DIR: the listing of a directory, with the switches of DOS 6.22 and the
// ones DIRCMD presets.
//
//   /W wide, five names a line    /B bare names (full ones with /S)
//   /S every subdirectory too     /L names in lower case
//   /P a pause each screenful     /O[:]order  /A[:]attributes
//
// /O sorts by N (name), E (extension), D (date and time), S (size), G
// (directories first), each reversed by "-", in the order given; /O alone
// is /OGN. /A shows only what has every attribute given: D a directory, R
// read-only (no write bit for the owner), A the archive bit (every file:
// Linux keeps no such bit, and DOS sets it at every write), H and S hidden
// and system (nothing is); "-" before a letter for what lacks it. /A alone
// shows everything, as every entry the listing sees is neither hidden nor
// system. "/-W" and the like undo a switch DIRCMD set. /P pauses only when
// standard input and output are both terminals.
#include "shell/dir.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>
#include <utility>

#include "base/environmentsettings.h"
#include "base/failure.h"
#include "base/text.h"
#include "dos/hostnames.h"
#include "shell/answers.h"
#include "shell/console.h"
#include "shell/expansion.h"
#include "shell/switches.h"

namespace corvelan::shell {

namespace {

// A whole number with "," between the groups of three digits.
std::string grouped(unsigned long long n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string padRight(std::string_view s, std::size_t width) {
  std::string out(s);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string padLeft(std::string_view s, std::size_t width) {
  std::string out;
  if (s.size() < width) out.assign(width - s.size(), ' ');
  out.append(s);
  return out;
}

// "MM-DD-YY  hh:mmx", the local time as the listing shows it.
std::string stamp(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  const int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d  %2d:%02d%c", t.tm_mon + 1, t.tm_mday, t.tm_year % 100, hour,
                t.tm_min, t.tm_hour < 12 ? 'a' : 'p');
  return text;
}

struct Entry {
  std::string name;  // "LOG.T", "." or ".."
  bool directory = false;
  bool readOnly = false;
  unsigned long long size = 0;
  std::time_t modified = 0;
};

void splitName(std::string_view name, std::string_view& base, std::string_view& extension) {
  const std::size_t dot = name == "." || name == ".." ? std::string_view::npos : name.find('.');
  base = name.substr(0, dot);
  extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

struct DirOptions {
  bool wide = false;
  bool bare = false;
  bool subdirectories = false;
  bool pause = false;
  bool lower = false;
  std::string order;       // the sort letters, "-" before a reversed one; empty: name order
  std::string attributes;  // the attribute letters; empty: everything
  std::vector<std::string> names;
};

// The switches of DIR: a word may hold several, and a name before them
// ("/W/P", "*.TXT/B"); each may be turned off ("/-W").
constexpr Switch kDirSwitches[] = {{'W', false, true}, {'B', false, true}, {'S', false, true}, {'P', false, true},
                                   {'L', false, true}, {'O', true, true},  {'A', true, true}};

// Whether every letter of `value` is one of `letters` (either case).
bool allOf(std::string_view value, std::string_view letters) {
  for (char c : value) {
    if (letters.find(upperCase(c)) == std::string_view::npos) return false;
  }
  return true;
}

// Takes the switches and names of the words into `options`, in their
// order (so a later word overrides an earlier one); false, after the
// message, for a switch DIR does not know.
bool takeWords(std::span<const std::string> words, DirOptions& options) {
  const TakenWords taken = takeSwitches(words, {kDirSwitches, true});
  for (const SwitchWord& w : taken.words) {
    if (!w.isSwitch) {
      options.names.push_back(w.text);
      continue;
    }
    bool known = true;
    switch (w.letter) {
      case 'W': options.wide = !w.off; break;
      case 'B': options.bare = !w.off; break;
      case 'S': options.subdirectories = !w.off; break;
      case 'P': options.pause = !w.off; break;
      case 'L': options.lower = !w.off; break;
      case 'O':
        options.order = w.off ? std::string() : w.value.empty() ? std::string("GN") : w.value;
        known = allOf(options.order, "NEDSG-") && !(w.off && !w.value.empty());
        break;
      case 'A':
        options.attributes = w.off ? std::string() : w.value.empty() ? std::string("*") : w.value;
        known = allOf(w.value, "DRHSA-") && !(w.off && !w.value.empty());
        break;
      default: break;
    }
    if (!known) {
      refuse(std::string(message::invalidSwitch) + w.text, failure::illegalFunctionCall);
      return false;
    }
  }
  if (taken.refused.empty()) return true;
  refuse(std::string(message::invalidSwitch) + taken.refused, failure::illegalFunctionCall);
  return false;
}

// Whether the entry has every attribute the letters ask for.
bool hasAttributes(const Entry& e, std::string_view letters) {
  if (letters.empty() || letters == "*") return true;
  bool negate = false;
  for (char c : letters) {
    if (c == '-') {
      negate = true;
      continue;
    }
    bool has = false;
    switch (upperCase(c)) {
      case 'D': has = e.directory; break;
      case 'R': has = e.readOnly; break;
      case 'A': has = !e.directory; break;
      default: has = false;  // hidden, system
    }
    if (has == negate) return false;
    negate = false;
  }
  return true;
}

// Sorts by the letters of /O, each reversed by a "-" before it; what they
// leave equal stays in name order.
void sortEntries(std::vector<Entry>& entries, std::string_view order) {
  if (order.empty()) return;
  std::stable_sort(entries.begin(), entries.end(), [order](const Entry& a, const Entry& b) {
    bool reverse = false;
    for (char c : order) {
      if (c == '-') {
        reverse = true;
        continue;
      }
      int cmp = 0;
      std::string_view an, ae, bn, be;
      splitName(a.name, an, ae);
      splitName(b.name, bn, be);
      switch (upperCase(c)) {
        case 'N': cmp = an != bn ? (an < bn ? -1 : 1) : ae != be ? (ae < be ? -1 : 1) : 0; break;
        case 'E': cmp = ae != be ? (ae < be ? -1 : 1) : an != bn ? (an < bn ? -1 : 1) : 0; break;
        case 'D': cmp = a.modified != b.modified ? (a.modified < b.modified ? -1 : 1) : 0; break;
        case 'S': cmp = a.size != b.size ? (a.size < b.size ? -1 : 1) : 0; break;
        case 'G': cmp = a.directory != b.directory ? (a.directory ? -1 : 1) : 0; break;
        default: break;
      }
      if (reverse) cmp = -cmp;
      reverse = false;
      if (cmp != 0) return cmp < 0;
    }
    return false;
  });
}

// One line of the listing: name, extension, size or <DIR>, date and time.
std::string entryLine(const Entry& e, bool lower) {
  std::string_view name, extension;
  splitName(e.name, name, extension);
  std::string line = padRight(name, 8) + " " + padRight(extension, 3);
  line += e.directory ? std::string(" <DIR>        ") : padLeft(grouped(e.size), 14);
  line += " " + stamp(e.modified);
  return lower ? lowerCased(line) : line;
}

// The lines of a wide listing: five names a line, 16 columns each, a
// directory in brackets.
void wideLines(const std::vector<Entry>& entries, bool lower, std::vector<std::string>& out) {
  std::string line;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string name = entries[i].directory ? "[" + entries[i].name + "]" : entries[i].name;
    if (lower) name = lowerCased(name);
    if (i % 5 == 4 || i + 1 == entries.size()) {
      out.push_back(line + name);
      line.clear();
    } else {
      line += padRight(name, 16);
    }
  }
}

std::string countText(std::size_t count, unsigned long long bytes) {
  return padLeft(std::to_string(count), 9) + " file(s) " + padLeft(grouped(bytes), 14) + " bytes";
}

// The directory part of a qualified name, as the listing names it:
// "C:\FBB\STATS", "C:\".
std::string directoryOf(const std::string& text, const std::string& last) {
  std::string directory = text.substr(0, text.size() - last.size());
  if (directory.size() > 3) directory.pop_back();
  return directory;
}

// DIRCMD's switches, then the line's own, which override them; false
// after the refusal.
bool takeDirOptions(CommandContext& c, const CommandLine& command, DirOptions& options) {
  std::string preset;
  if (environmentValue(c.environment, settings::kDirectorySwitches, preset) &&
      !takeWords(parseCommandLine("DIR " + preset).arguments, options)) {
    return false;
  }
  if (!takeWords(command.arguments, options)) return false;
  if (options.names.size() > 1) {
    refuseExtraParameter(options.names[1]);
    return false;
  }
  return true;
}

// The name listed, qualified: a directory lists all its entries; a name
// without extension lists every extension of it.
bool listedName(CommandContext& c, const DirOptions& options, dos::QualifiedName& q) {
  if (!c.qualify(options.names.empty() ? std::string() : options.names[0], q, message::fileNotFound)) return false;
  dos::HostName host;
  if (!q.hasWildcard && dos::resolveHostName(c.fs, c.drives, q, host) == 0 && host.exists &&
      host.type == dos::HostEntry::Type::directory) {
    const bool separated = dos::isNameSeparator(q.text.back());
    return c.qualify(q.text + (separated ? "*.*" : "\\*.*"), q, message::fileNotFound);
  }
  if (q.components().back().find('.') == std::string::npos) return c.qualify(q.text + ".*", q, message::fileNotFound);
  return true;
}

// "C:\FBB\" and "C:\FBB" alike, with one "\" at the end.
std::string withBackslash(const std::string& directory) {
  return directory.back() == '\\' ? directory : directory + "\\";
}

// The lines of a listing, gathered directory by directory.
class Listing {
 public:
  Listing(CommandContext& c, const DirOptions& options, const std::string& pattern)
      : c_(c), options_(options), pattern_(pattern), all_(pattern == "*.*" || pattern == "*") {}

  // One directory: its matching entries, then (with /S) its subdirectories.
  void visit(const std::string& directoryText, int depth) {
    dos::QualifiedName here;
    if (dos::qualifyNameOrRefuse(withBackslash(directoryText) + pattern_, c_.drives, here) != 0) return;
    std::string hostDirectory;
    std::vector<dos::FoundFile> found;
    if (dos::resolveParentDirectory(c_.fs, c_.drives, here, hostDirectory) < 0 ||
        dos::findFiles(c_.fs, c_.drives, here, found, true) < 0) {
      failedToRead = true;
      return;
    }
    if (firstHostDirectory_.empty()) firstHostDirectory_ = hostDirectory;
    dos::EntryStatus st;
    if (c_.fs.entryStatus(hostDirectory, st) != 0 || !listed_.insert({st.device, st.inode}).second) return;
    std::vector<Entry> entries = entriesOf(here, found, st);
    const std::string shownDirectory = directoryOf(here.text, here.components().back());
    if (!entries.empty()) addDirectory(shownDirectory, entries);
    if (options_.subdirectories && depth < 32) {
      for (const std::string& below : subdirectories(directoryText)) visit(withBackslash(shownDirectory) + below, depth + 1);
    }
  }

  // The count and bytes of all, and the bytes free.
  void addTotals() {
    if (options_.subdirectories) {
      lines.emplace_back();
      lines.push_back("Total files listed:");
    }
    lines.push_back(countText(totalCount, totalBytes_));
    std::uint64_t free = 0;
    (void)c_.fs.freeSpace(firstHostDirectory_, free);  // unknown: 0 bytes free, as DOS says of a drive it cannot ask
    lines.push_back(padLeft(grouped(free), 32) + " bytes free");
  }

  std::vector<std::string> lines;
  std::size_t totalCount = 0;
  bool failedToRead = false;

 private:
  // The entries the switches let through, in their order; "." and ".."
  // for every entry of a directory below the root.
  std::vector<Entry> entriesOf(const dos::QualifiedName& here, const std::vector<dos::FoundFile>& found,
                               const dos::EntryStatus& directory) {
    std::vector<Entry> entries;
    if (all_ && here.components().size() > 1) {
      for (const char* dot : {".", ".."}) entries.push_back({dot, true, false, 0, static_cast<std::time_t>(directory.modified)});
    }
    for (const dos::FoundFile& f : found) {
      dos::EntryStatus fst;
      if (c_.fs.entryStatus(f.hostPath, fst) != 0) continue;
      const bool isDirectory = f.type == dos::HostEntry::Type::directory;
      entries.push_back({f.dosName, isDirectory, (fst.mode & S_IWUSR) == 0, isDirectory ? 0 : fst.size,
                         static_cast<std::time_t>(fst.modified)});
    }
    std::erase_if(entries, [&](const Entry& e) {
      return !hasAttributes(e, options_.attributes) || (options_.bare && (e.name == "." || e.name == ".."));
    });
    sortEntries(entries, options_.order);
    return entries;
  }

  // The lines of one directory: bare names, or its head, its entries and
  // (with /S) its count.
  void addDirectory(const std::string& shownDirectory, const std::vector<Entry>& entries) {
    std::size_t count = 0;
    unsigned long long bytes = 0;
    for (const Entry& e : entries) {
      ++count;
      if (!e.directory) bytes += e.size;
    }
    if (options_.bare) {
      const std::string prefix = options_.subdirectories ? withBackslash(shownDirectory) : "";
      for (const Entry& e : entries) lines.push_back(options_.lower ? lowerCased(prefix + e.name) : prefix + e.name);
    } else {
      if (listedDirectories_ > 0) lines.emplace_back();
      lines.push_back(" Directory of " + shownDirectory);
      lines.emplace_back();
      if (options_.wide) {
        wideLines(entries, options_.lower, lines);
      } else {
        for (const Entry& e : entries) lines.push_back(entryLine(e, options_.lower));
      }
      if (options_.subdirectories) lines.push_back(countText(count, bytes));
    }
    ++listedDirectories_;
    totalCount += count;
    totalBytes_ += bytes;
  }

  std::vector<std::string> subdirectories(const std::string& directoryText) {
    std::vector<std::string> names;
    dos::QualifiedName every;
    std::vector<dos::FoundFile> below;
    if (dos::qualifyNameOrRefuse(withBackslash(directoryText) + "*.*", c_.drives, every) == 0 &&
        dos::findFiles(c_.fs, c_.drives, every, below, true) == 0) {
      for (const dos::FoundFile& f : below) {
        if (f.type == dos::HostEntry::Type::directory) names.push_back(f.dosName);
      }
    }
    return names;
  }

  CommandContext& c_;
  const DirOptions& options_;
  const std::string pattern_;
  const bool all_;
  std::size_t listedDirectories_ = 0;
  unsigned long long totalBytes_ = 0;
  std::string firstHostDirectory_;
  // Directories listed already: through links a directory may be reached
  // again (a loop, or two links to one), and is listed once.
  std::set<std::pair<std::uint64_t, std::uint64_t>> listed_;
};

// Says the lines, with a pause each screenful when /P asks and someone is
// there to go on.
void showLines(const std::vector<std::string>& lines, bool pause, const std::string& directory) {
  const bool paging = pause && interactive();
  const std::size_t screen = static_cast<std::size_t>(terminalRows() - 2);
  std::size_t shown = 0;
  for (const std::string& l : lines) {
    if (paging && shown == screen) {
      readKey(message::pressAnyKey);
      say("");
      say("(continuing " + directory + ")");
      shown = 1;
    }
    say(l);
    ++shown;
  }
}

}  // namespace

void listDirectory(CommandContext& c, const CommandLine& command) {
  DirOptions options;
  dos::QualifiedName q;
  if (!takeDirOptions(c, command, options) || !listedName(c, options, q)) return;
  const std::string pattern = q.components().back();
  const std::string directory = directoryOf(q.text, pattern);
  Listing listing(c, options, pattern);
  if (!options.bare) {
    listing.lines.emplace_back();
    listing.lines.push_back(std::string(" Volume in drive ") + q.drive + " has no label");
  }
  listing.visit(directory, 0);
  if (listing.totalCount == 0) {
    if (!options.bare) {
      // The head, then the refusal, as DOS shows it for a directory that is there.
      if (!listing.failedToRead) listing.lines.push_back(" Directory of " + directory);
      listing.lines.emplace_back();
      for (const std::string& l : listing.lines) say(l);
    }
    refuse(message::fileNotFound, failure::fileNotFound, q.text);
    return;
  }
  if (!options.bare) listing.addTotals();
  showLines(listing.lines, options.pause, directory);
}

}  // namespace corvelan::shell
