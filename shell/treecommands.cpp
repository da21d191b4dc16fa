// MOVE, XCOPY and DELTREE: the DOS programs that move files, copy trees
// and delete them. None of them asks before it replaces a file (as in a
// batch file); XCOPY and DELTREE ask their own questions, answered on
// standard input.
//
// DELTREE removes what is inside the directories it deletes, entries no
// DOS name sees included; a symbolic link is removed as a link and never
// followed, so nothing outside the tree is touched.
#include "shell/treecommands.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <set>
#include <utility>

#include "base/failure.h"
#include "base/text.h"
#include "dos/hosterrors.h"
#include "dos/hostnames.h"
#include "shell/answers.h"
#include "shell/console.h"
#include "shell/filenames.h"
#include "shell/switches.h"
#include "shell/copy.h"

namespace corvelan::shell {

namespace {

std::string withSeparator(std::string text) {
  if (text.empty() || !dos::isNameSeparator(text.back())) text += '\\';
  return text;
}

// The qualified text of a name's directory: "C:\FBB\STATS\" for
// "C:\FBB\STATS\*.PMI".
std::string folderOf(const dos::QualifiedName& q) {
  return q.text.substr(0, q.text.size() - q.components().back().size());
}

bool sameEntry(dos::FileSystem& fs, const std::string& a, const std::string& b) {
  dos::EntryStatus sa, sb;
  return fs.entryStatus(a, sa) == 0 && fs.entryStatus(b, sb) == 0 && sa.device == sb.device && sa.inode == sb.inode;
}

// The host path with every link resolved as far as its entries exist; the
// rest as it is.
std::string resolvedAsFarAsThere(dos::FileSystem& fs, const std::string& path) {
  std::string head = path, rest;
  for (;;) {
    std::string resolved;
    if (fs.resolvePath(head, resolved) == 0) return resolved + rest;
    const std::size_t slash = head.rfind('/');
    if (slash == std::string::npos || slash == 0) return path;
    rest = head.substr(slash) + rest;
    head.resize(slash);
  }
}

// Removes everything below the host directory and the directory itself;
// links are removed, never followed. 0 or the first refusal.
int removeTree(dos::FileSystem& fs, const std::string& directory) {
  std::vector<dos::HostEntry> entries;
  int first = fs.listDirectory(directory, entries);
  for (const dos::HostEntry& e : entries) {
    const std::string path = directory + "/" + e.name;
    const bool link = fs.isSymbolicLink(path) == 1;
    const int r = !link && e.type == dos::HostEntry::Type::directory ? removeTree(fs, path) : fs.removeFile(path);
    if (r < 0 && first == 0) first = r;
  }
  const int r = fs.removeDirectory(directory);
  return first < 0 ? first : r;
}

// Whether the host directory is, or holds, the current directory of a
// mapped drive, also when links lead to it by another name.
bool holdsCurrentDirectory(dos::FileSystem& fs, const dos::Drives& drives, const std::string& hostDirectory) {
  std::string resolved;
  if (fs.resolvePath(hostDirectory, resolved) != 0) return false;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    if (!drives.isMapped(drive)) continue;
    dos::QualifiedName q;
    dos::HostName host;
    std::string current;
    if (dos::qualifyNameOrRefuse(std::string(1, drive) + ":\\" + drives.currentDirectory(drive), drives, q) != 0 ||
        dos::resolveHostName(fs, drives, q, host) < 0 || !host.exists || fs.resolvePath(host.path, current) != 0) {
      continue;
    }
    if (current == resolved || current.starts_with(resolved + "/")) return true;
  }
  return false;
}

// A date of /D: mm-dd-yy or mm-dd-yyyy, as the local midnight of that day.
bool parseDate(std::string_view text, std::time_t& when) {
  unsigned month = 0, day = 0, year = 0;
  char tail = 0;
  const std::string s(text);
  if (std::sscanf(s.c_str(), "%u-%u-%u%c", &month, &day, &year, &tail) != 3 &&
      std::sscanf(s.c_str(), "%u/%u/%u%c", &month, &day, &year, &tail) != 3) {
    return false;
  }
  if (year < 80) year += 2000;
  if (year < 100) year += 1900;
  if (month < 1 || month > 12 || day < 1 || day > 31 || year > 2099) return false;
  std::tm t{};
  t.tm_year = static_cast<int>(year) - 1900;
  t.tm_mon = static_cast<int>(month) - 1;
  t.tm_mday = static_cast<int>(day);
  t.tm_isdst = -1;
  when = std::mktime(&t);
  return when != -1;
}

// The names of MOVE, the destination last; false after the refusal.
bool takeMoveNames(const CommandLine& command, std::vector<std::string>& names) {
  // /Y and /-Y: it never asks.
  static constexpr Switch kSwitches[] = {{'Y', false, true}};
  const TakenWords taken = takeSwitches(command.arguments, {kSwitches});
  if (!taken.refused.empty()) {
    refuse(std::string(message::invalidSwitch) + taken.refused, failure::illegalFunctionCall);
    return false;
  }
  names = taken.names();
  if (names.size() < 2) {
    refuse(message::parameterMissing, failure::illegalFunctionCall);
    return false;
  }
  return true;
}

struct MoveTarget {
  dos::QualifiedName name;
  dos::HostName host;
  bool intoDirectory = false;
};

bool findMoveTarget(CommandContext& c, const std::string& name, MoveTarget& target) {
  if (!c.qualify(name, target.name, message::invalidName)) return false;
  if (target.name.hasWildcard || dos::resolveHostName(c.fs, c.drives, target.name, target.host) < 0) {
    refuse(message::pathNotFound, failure::pathNotFound, target.name.text);
    return false;
  }
  target.intoDirectory = target.host.exists && target.host.type == dos::HostEntry::Type::directory;
  return true;
}

// A file a name or wildcard matches, or one directory to rename.
struct MoveSource {
  std::string text;  // qualified, as the line shows it
  std::string hostPath;
  std::string dosName;
  bool directory = false;
};

// The sources of the names; `failed` when one matches nothing.
std::vector<MoveSource> findMoveSources(CommandContext& c, const std::vector<std::string>& names, bool& failed) {
  std::vector<MoveSource> sources;
  for (const std::string& name : names) {
    dos::QualifiedName q;
    if (!c.qualify(name, q, message::fileNotFound)) {
      failed = true;
      continue;
    }
    if (!q.hasWildcard) {
      dos::HostName host;
      if (dos::resolveHostName(c.fs, c.drives, q, host) == 0 && host.exists &&
          (host.type == dos::HostEntry::Type::regular || host.type == dos::HostEntry::Type::directory)) {
        const std::string dosName = dos::componentDosName(q.components().back());
        sources.push_back({folderOf(q) + dosName, host.path, dosName, host.type == dos::HostEntry::Type::directory});
        continue;
      }
    }
    std::vector<dos::FoundFile> found;
    if (dos::findFiles(c.fs, c.drives, q, found) < 0 || found.empty()) {
      refuse(std::string(message::fileNotFound) + " - " + name, failure::fileNotFound);
      failed = true;
      continue;
    }
    for (const dos::FoundFile& f : found) sources.push_back({folderOf(q) + f.dosName, f.hostPath, f.dosName, false});
  }
  return sources;
}

// Moves one source, says "a => b [ok]" or why not; false when it did not
// move.
bool moveOne(CommandContext& c, const MoveSource& s, const MoveTarget& target) {
  dos::QualifiedName to = target.name;
  dos::HostName there = target.host;
  if (target.intoDirectory && (!c.qualify(withSeparator(target.name.text) + s.dosName, to, message::invalidName) ||
                               dos::resolveHostName(c.fs, c.drives, to, there) < 0)) {
    return false;
  }
  const std::string shown = lowerCased(s.text) + " => " + lowerCased(to.text);
  if (there.exists && sameEntry(c.fs, s.hostPath, there.path)) {
    say(shown + " [ok]");  // already there
    return true;
  }
  int r = 0;
  if (s.directory) {
    // A directory is renamed, never put over another entry, nor while it
    // is (or holds) the current directory of a drive.
    r = there.exists ? -EEXIST
        : c.fs.isSymbolicLink(s.hostPath) != 1 && holdsCurrentDirectory(c.fs, c.drives, s.hostPath)
            ? -EACCES
            : c.fs.renameFile(s.hostPath, there.path);
  } else if (there.exists && there.type == dos::HostEntry::Type::directory && c.fs.isSymbolicLink(there.path) != 1) {
    r = -EISDIR;
  } else {
    r = c.fs.replaceFile(s.hostPath, there.path);
    if (r == -EXDEV) {
      // Another file system: a copy, then the source goes.
      if (!copyInto(c, {{s.dosName, s.hostPath, dos::HostEntry::Type::regular}}, {false}, there, to.text, false)) {
        return false;
      }
      r = c.fs.removeFile(s.hostPath);
    }
  }
  if (r < 0) {
    const bool denied = r == -EACCES || r == -EPERM || r == -EROFS || r == -EEXIST || r == -EISDIR;
    refuse(shown + (denied ? " [Access denied]" : " [Unable to move]"),
           dos::failureForHostError(dos::HostOperation::openForWriting, -r));
    return false;
  }
  say(shown + " [ok]");
  return true;
}

// What XCOPY's switches and names ask for.
struct TreeCopyOptions {
  bool recurse = false, empties = false, eachFile = false, waitFirst = false, since = false;
  std::time_t sinceTime = 0;
  std::vector<std::string> names;  // the source, and the destination if given
};

// A refusal of XCOPY's command line: errorlevel 4.
void refuseTreeCopy(CommandContext& c, std::string_view text) {
  refuse(text, failure::illegalFunctionCall);
  c.setErrorLevel(4);
}

// /V, /Y, /-Y: nothing to do; /A, /M: every file has its archive bit.
bool takeTreeCopySwitches(CommandContext& c, const CommandLine& command, TreeCopyOptions& options) {
  static constexpr Switch kSwitches[] = {{'S'}, {'E'}, {'P'}, {'W'}, {'V'}, {'Y', false, true}, {'A'}, {'M'},
                                         {'D', true}};
  const TakenWords taken = takeSwitches(command.arguments, {kSwitches});
  for (const SwitchWord& w : taken.words) {
    if (!w.isSwitch || w.letter != 'D') continue;
    // The date of /D follows a ':'.
    if (!w.colon || !parseDate(w.value, options.sinceTime)) {
      refuseTreeCopy(c, message::invalidDate);
      return false;
    }
    options.since = true;
  }
  if (!taken.refused.empty()) {
    refuseTreeCopy(c, std::string(message::invalidSwitch) + taken.refused);
    return false;
  }
  options.recurse = taken.has('S');
  options.empties = taken.has('E') && options.recurse;
  options.eachFile = taken.has('P');
  options.waitFirst = taken.has('W');
  options.names = taken.names();
  if (options.names.empty() || options.names.size() > 2) {
    refuseTreeCopy(c, message::invalidParameterCount);
    return false;
  }
  return true;
}

// The source: a pattern in a directory; a directory alone stands for all
// its files.
struct TreeSource {
  std::string typed;    // as typed, a directory with its "\"
  std::string pattern;  // the last component
  std::string folder;   // the qualified directory, with its "\"
  std::string host;     // its host directory
  bool many = false;    // a wildcard, a directory or /S: the destination is a directory
};

bool findTreeSource(CommandContext& c, const TreeCopyOptions& options, TreeSource& source) {
  dos::QualifiedName q;
  if (!c.qualify(options.names[0], q, message::fileNotFound)) {
    c.setErrorLevel(4);
    return false;
  }
  source.typed = options.names[0];
  source.many = q.hasWildcard || options.recurse;
  dos::HostName host;
  if (!q.hasWildcard && dos::resolveHostName(c.fs, c.drives, q, host) == 0 && host.exists &&
      host.type == dos::HostEntry::Type::directory) {
    source.typed = withSeparator(source.typed);
    if (!c.qualify(withSeparator(q.text) + "*.*", q, message::fileNotFound)) return false;
    source.many = true;
  }
  source.pattern = q.components().back();
  source.folder = folderOf(q);
  if (dos::resolveParentDirectory(c.fs, c.drives, q, source.host) < 0) {
    refuse(message::pathNotFound, failure::pathNotFound, q.text);
    c.setErrorLevel(4);
    return false;
  }
  return true;
}

// The destination: a directory that is there or that a "\" at its end
// names, else the question DOS asks (no answer: a directory for several
// files, a file for one).
struct TreeTarget {
  dos::QualifiedName name;
  dos::HostName host;
  bool toDirectory = false;
};

bool findTreeTarget(CommandContext& c, const TreeCopyOptions& options, const TreeSource& source, TreeTarget& target) {
  std::string name = options.names.size() == 2 ? options.names[1] : std::string();
  const bool endsInSeparator = !name.empty() && dos::isNameSeparator(name.back());
  if (endsInSeparator && name.size() > 1 && name[name.size() - 2] != ':') name.pop_back();
  if (!c.qualify(name, target.name, message::invalidName)) {
    c.setErrorLevel(4);
    return false;
  }
  if (target.name.hasWildcard || dos::resolveHostName(c.fs, c.drives, target.name, target.host) < 0) {
    refuse(message::pathNotFound, failure::pathNotFound, target.name.text);
    c.setErrorLevel(4);
    return false;
  }
  target.toDirectory = target.host.exists && target.host.type == dos::HostEntry::Type::directory;
  if (!target.host.exists) {
    if (endsInSeparator) {
      target.toDirectory = true;
    } else {
      const char answer = ask("Does " + options.names[1] +
                                  " specify a file name\r\nor directory name on the target\r\n(F = file, D = directory)?",
                              "FD");
      target.toDirectory = answer == 0 ? source.many : answer == 'D';
    }
  }
  if (target.toDirectory && options.recurse) {
    // Into itself, also when it is yet to be made: the copies would be
    // copied again.
    std::string resolvedSource;
    const std::string resolvedTarget = resolvedAsFarAsThere(c.fs, target.host.path);
    if (c.fs.resolvePath(source.host, resolvedSource) == 0 &&
        (resolvedTarget == resolvedSource || resolvedTarget.starts_with(resolvedSource + "/"))) {
      refuseTreeCopy(c, message::cyclicCopy);
      return false;
    }
  }
  return true;
}

// The copy of the source's directories, one after the other, into their
// places below the destination.
class TreeCopy {
 public:
  TreeCopy(CommandContext& c, const TreeCopyOptions& options, const TreeSource& source, const TreeTarget& target)
      : c_(c), options_(options), source_(source), target_(target) {}

  // One directory of the source (relative: "" or "SUB\DEEP\"), then with
  // /S those below it.
  void copyFolder(const std::string& relative, int depth) {
    dos::QualifiedName here;
    std::vector<dos::FoundFile> files;
    if (dos::qualifyNameOrRefuse(source_.folder + relative + source_.pattern, c_.drives, here) != 0 ||
        dos::findFiles(c_.fs, c_.drives, here, files) < 0 || !firstVisit(here)) {
      return;
    }
    // The destination folder of this one is made when it first gets a
    // file (or at once with /E).
    bool folderMade = !target_.toDirectory || relative.empty() ? target_.host.exists || !target_.toDirectory : false;
    if (options_.empties) folderMade = makeFolder(relative, folderMade);
    for (const dos::FoundFile& f : files) copyFile(f, relative, folderMade);
    if (options_.recurse && depth < 32) {
      for (const std::string& below : subdirectories(relative)) copyFolder(relative + below + "\\", depth + 1);
    }
  }

  std::size_t copied = 0;
  bool writeFailed = false, foundAny = false;

 private:
  // Whether the directory of `here` is copied the first time: one that
  // links reach again (a loop, or two links to one) is copied once.
  bool firstVisit(const dos::QualifiedName& here) {
    std::string host;
    dos::EntryStatus st;
    if (dos::resolveParentDirectory(c_.fs, c_.drives, here, host) < 0 || c_.fs.entryStatus(host, st) != 0) return false;
    return copiedFolders_.insert({st.device, st.inode}).second;
  }

  void copyFile(const dos::FoundFile& f, const std::string& relative, bool& folderMade) {
    dos::EntryStatus st;
    if (options_.since && (c_.fs.entryStatus(f.hostPath, st) != 0 || st.modified < options_.sinceTime)) return;
    foundAny = true;
    const std::string shown = typedDirectory(source_.typed) + relative + f.dosName;
    // The question names the file; without it the name is said.
    if (!options_.eachFile) {
      say(shown);
    } else if (!askYesNo(shown + " (Y/N)?")) {
      return;
    }
    folderMade = makeFolder(relative, folderMade);
    if (!folderMade) {
      writeFailed = true;
      return;
    }
    dos::QualifiedName q;
    dos::HostName to;
    const std::string toText =
        target_.toDirectory ? withSeparator(target_.name.text) + relative + f.dosName : target_.name.text;
    if (!c_.qualify(toText, q, message::invalidName) || dos::resolveHostName(c_.fs, c_.drives, q, to) < 0 ||
        !copyInto(c_, {f}, {false}, to, q.text, false)) {
      writeFailed = true;
      return;
    }
    ++copied;
  }

  // Makes each missing directory of the destination down to `relative`,
  // unless it is made already; whether it is there.
  bool makeFolder(const std::string& relative, bool made) {
    if (made) return true;
    std::vector<std::string> steps{withSeparator(target_.name.text)};
    std::string part;
    for (char ch : relative) {
      if (dos::isNameSeparator(ch)) {
        steps.push_back(steps.back() + part + "\\");
        part.clear();
      } else {
        part += ch;
      }
    }
    for (const std::string& step : steps) {
      dos::QualifiedName q;
      dos::HostName h;
      if (dos::qualifyNameOrRefuse(step.size() > 3 ? step.substr(0, step.size() - 1) : step, c_.drives, q) != 0 ||
          dos::resolveHostName(c_.fs, c_.drives, q, h) < 0) {
        refuse(message::cannotMakeDirectory, failure::pathFileAccessError, step);
        return false;
      }
      if (!h.exists && c_.fs.createDirectory(h.path) < 0) {
        refuse(message::cannotMakeDirectory, failure::pathFileAccessError, q.text);
        return false;
      }
    }
    return true;
  }

  // The DOS names of the directories in the source directory `relative`.
  std::vector<std::string> subdirectories(const std::string& relative) {
    std::vector<std::string> names;
    dos::QualifiedName every;
    std::vector<dos::FoundFile> below;
    if (dos::qualifyNameOrRefuse(source_.folder + relative + "*.*", c_.drives, every) == 0 &&
        dos::findFiles(c_.fs, c_.drives, every, below, true) == 0) {
      for (const dos::FoundFile& d : below) {
        if (d.type == dos::HostEntry::Type::directory) names.push_back(d.dosName);
      }
    }
    return names;
  }

  CommandContext& c_;
  const TreeCopyOptions& options_;
  const TreeSource& source_;
  const TreeTarget& target_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> copiedFolders_;
};

}  // namespace

void moveFiles(CommandContext& c, const CommandLine& command) {
  std::vector<std::string> names;
  MoveTarget target;
  if (!takeMoveNames(command, names) || !findMoveTarget(c, names.back(), target)) {
    c.setErrorLevel(1);
    return;
  }
  names.pop_back();
  bool failed = false;
  const std::vector<MoveSource> sources = findMoveSources(c, names, failed);
  if (!target.intoDirectory && sources.size() > 1) {
    refuse(message::multipleToOne, failure::illegalFunctionCall);
    c.setErrorLevel(1);
    return;
  }
  for (const MoveSource& s : sources) {
    if (!moveOne(c, s, target)) failed = true;
  }
  c.setErrorLevel(failed ? 1 : 0);
}

void copyTree(CommandContext& c, const CommandLine& command) {
  TreeCopyOptions options;
  TreeSource source;
  TreeTarget target;
  if (!takeTreeCopySwitches(c, command, options) || !findTreeSource(c, options, source) ||
      !findTreeTarget(c, options, source, target)) {
    return;
  }
  if (options.waitFirst) {
    readKey(message::pressToBeginCopying);
    say("");
  }
  say(message::readingSource);
  TreeCopy copy(c, options, source, target);
  copy.copyFolder("", 0);
  if (!copy.foundAny) {
    refuse(std::string(message::fileNotFound) + " - " + upperCased(options.names[0]), failure::fileNotFound);
  }
  say(countLine(copy.copied, "File(s) copied"));
  c.setErrorLevel(copy.writeFailed ? 5 : copy.foundAny ? 0 : 1);
}

void deleteTree(CommandContext& c, const CommandLine& command) {
  static constexpr Switch kSwitches[] = {{'Y'}};
  const TakenWords taken = takeSwitches(command.arguments, {kSwitches});
  if (!taken.refused.empty()) {
    refuse(std::string(message::invalidSwitch) + taken.refused, failure::illegalFunctionCall);
    return;
  }
  const bool quiet = taken.has('Y');
  const std::vector<std::string> names = taken.names();
  if (names.empty()) {
    refuse(message::parameterMissing, failure::illegalFunctionCall);
    return;
  }
  for (const std::string& name : names) {
    dos::QualifiedName q;
    if (!c.qualify(name, q, message::invalidName)) continue;
    std::vector<dos::FoundFile> found;
    if (q.hasWildcard) {
      if (dos::findFiles(c.fs, c.drives, q, found, true) < 0) continue;
    } else {
      dos::HostName host;
      if (dos::resolveHostName(c.fs, c.drives, q, host) < 0 || !host.exists || q.components().back().empty()) continue;
      found.push_back({dos::componentDosName(q.components().back()), host.path, host.type});
    }
    const std::string shownDirectory = q.hasWildcard ? typedDirectory(name) : std::string();
    for (const dos::FoundFile& f : found) {
      const std::string shown = q.hasWildcard ? shownDirectory + f.dosName : name;
      const bool link = c.fs.isSymbolicLink(f.hostPath) == 1;
      const bool directory = f.type == dos::HostEntry::Type::directory && !link;
      if (directory) {
        // Never the current directory of a drive, nor one that holds it.
        dos::QualifiedName whole;
        if (!c.qualify(folderOf(q) + f.dosName, whole, message::invalidName)) continue;
        const std::string current = std::string(1, whole.drive) + ":\\" + c.drives.currentDirectory(whole.drive) + "\\";
        if (current.starts_with(whole.text + "\\") || holdsCurrentDirectory(c.fs, c.drives, f.hostPath)) {
          refuse(std::string(message::removingCurrent) + whole.text, failure::pathFileAccessError);
          continue;
        }
      }
      if (!quiet) {
        const std::string question = directory ? "Delete directory \"" + shown + "\" and all its subdirectories? [yn] "
                                               : "Delete file \"" + shown + "\"? [yn] ";
        if (!askYesNo(question, true)) continue;
      }
      say("Deleting " + shown + "...");
      const int r = directory ? removeTree(c.fs, f.hostPath) : c.fs.removeFile(f.hostPath);
      if (r < 0) {
        refuse(std::string(message::accessDenied) + " - " + shown,
               dos::failureForHostError(dos::HostOperation::deleteFile, -r));
      }
    }
  }
  c.setErrorLevel(0);
}

}  // namespace corvelan::shell
