// COPY: a file to a file, files into a directory each under its own name,
// and several files joined into one, byte for byte unless /A asks for text.
//
// Every destination file is made by the file writer (dos/filewriter.h):
// written under a temporary name and then put in the destination's place in
// one step, so a copy that fails leaves the destination as it was.
// In the directory CORVELAN_DOS_NO_REPLACE names, a copy never replaces an
// entry: one there when the copy looks, or one that appears while it
// copies, makes it fail and leaves that entry as it is. The one file
// CORVELAN_DOS_WRITE_THROUGH names is written through the file the run made
// for it (the hand-off's witness, safeguards/handover.h) instead of a
// temporary of the writer's own.
#include "shell/copy.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/failure.h"
#include "dos/hosterrors.h"
#include "dos/hostnames.h"
#include "dos/filewriter.h"
#include "dos/uniquefd.h"
#include "shell/console.h"
#include "shell/filenames.h"
#include "shell/switches.h"
#include "shell/targetname.h"

namespace corvelan::shell {

namespace {

constexpr std::size_t kCopyBuffer = 64 * 1024;
constexpr std::size_t kHostCopy = std::size_t{1} << 30;

// How a file is copied: binary, byte for byte; ASCII, a source up to its
// first 0x1A and a destination with one 0x1A added at its end. Unset is
// binary: files joined into MAIL.IN must carry no 0x1A, which the BBS on
// Linux would take as part of the last message.
enum class CopyMode { unset, ascii, binary };

struct CopyName {
  std::string name;
  CopyMode mode = CopyMode::unset;
};

struct CopyCommand {
  std::vector<std::vector<CopyName>> items;  // the sources (joined with "+"), the destination
  CopyMode last = CopyMode::unset;           // in force at the end of the line
};

// /A and /B apply to the name before them and to every name after them up
// to the next switch; /V, /Y and /-Y are accepted and passed over. Another
// word that starts with "/" is a name.
constexpr Switch kCopySwitches[] = {{'A'}, {'B'}, {'V'}, {'Y', false, true}};

std::vector<std::string> splitAtPlus(const std::string& item);

// The names of the command with their modes: blanks around "+" do not
// separate them, so "A + B C" is the same as "A+B C". The table gives the
// switches in their places; the "+" between names, which no table can
// say, is taken here.
CopyCommand copyItems(const std::vector<std::string>& arguments) {
  CopyCommand command;
  std::vector<std::vector<CopyName>>& items = command.items;
  bool joinNext = false;
  for (const SwitchWord& w : takeSwitches(arguments, {kCopySwitches, false, true}).words) {
    if (w.isSwitch && (w.letter == 'A' || w.letter == 'B')) {
      command.last = w.letter == 'A' ? CopyMode::ascii : CopyMode::binary;
      if (!joinNext && !items.empty() && !items.back().empty()) items.back().back().mode = command.last;
      continue;
    }
    if (w.isSwitch) continue;
    const std::string& a = w.text;
    if (items.empty() || !(joinNext || a.front() == '+')) items.emplace_back();
    for (std::string& name : splitAtPlus(a)) items.back().push_back({std::move(name), command.last});
    joinNext = a.back() == '+';
  }
  return command;
}

std::vector<std::string> splitAtPlus(const std::string& item) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = item.find('+', start);
    const std::string name = item.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (!name.empty()) names.push_back(name);
    if (plus == std::string::npos) return names;
    start = plus + 1;
  }
}

bool sameFile(dos::FileSystem& fs, const std::string& a, const std::string& b) {
  dos::EntryStatus sa, sb;
  return fs.entryStatus(a, sa) == 0 && fs.entryStatus(b, sb) == 0 && sa.device == sb.device && sa.inode == sb.inode;
}

// What a copy that fails says, and the failure it is.
struct Refusal {
  std::string_view text;  // empty: no refusal
  int failure = 0;
};

Refusal writeRefusal(int error) {
  const int failure = dos::failureForHostError(dos::HostOperation::writeOut, error);
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) return {message::diskFull, failure};
  if (error == EACCES || error == EPERM || error == EROFS) return {message::accessDenied, failure};
  return {message::cannotCreate, failure};
}

Refusal readRefusal(int error) {
  return {message::readError, dos::failureForHostError(dos::HostOperation::read, error)};
}

// Writes all `count` bytes, going on after short writes; 0 or the refusal
// (a write that takes nothing is a full disk).
int writeAll(dos::FileSystem& fs, int handle, const char* bytes, std::size_t count) {
  while (count > 0) {
    const long n = fs.writeBytes(handle, bytes, count);
    if (n <= 0) return n == 0 ? -ENOSPC : static_cast<int>(n);
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Appends the bytes of one source, of an ASCII one up to its first 0x1A;
// no refusal, or the refusal. A source without a host path is the device
// its name names, read as text.
Refusal appendFile(dos::FileSystem& fs, Devices& devices, int out, const dos::FoundFile& source, bool ascii,
                   std::vector<char>& buffer) {
  const bool device = source.hostPath.empty();
  ascii = ascii || device;
  const dos::UniqueFd in(fs, device ? devices.open(source.dosName, false) : fs.openForReading(source.hostPath));
  if (!in) return readRefusal(-in.error());
  // A binary copy is made by the host where it can; whatever it does not
  // copy (all of it, or the rest after a refusal) is read and written.
  while (!ascii) {
    const long n = fs.copyBytes(in.get(), out, kHostCopy);
    if (n == 0) return {};
    if (n < 0) break;
  }
  for (;;) {
    long n = fs.readBytes(in.get(), buffer.data(), buffer.size());
    if (n < 0) return readRefusal(static_cast<int>(-n));
    if (n == 0) return {};
    const void* stop = ascii ? std::memchr(buffer.data(), 0x1a, static_cast<std::size_t>(n)) : nullptr;
    if (stop != nullptr) n = static_cast<const char*>(stop) - buffer.data();
    if (const int r = writeAll(fs, out, buffer.data(), static_cast<std::size_t>(n)); r < 0) return writeRefusal(-r);
    if (stop != nullptr) return {};
  }
}

// Appends the sources one after another, and an ASCII destination's 0x1A.
Refusal appendSources(dos::FileSystem& fs, Devices& devices, int out, const std::vector<dos::FoundFile>& sources,
                      const std::vector<bool>& asciiSources, bool asciiTarget) {
  std::vector<char> buffer(kCopyBuffer);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Refusal failure = appendFile(fs, devices, out, sources[i], asciiSources[i], buffer);
    if (!failure.text.empty()) return failure;
  }
  if (asciiTarget) {
    if (const int r = writeAll(fs, out, "\x1a", 1); r < 0) return writeRefusal(-r);
  }
  return {};
}

// Writes the bytes of `sources` one after another into the file `target`
// with the file writer, through the file `through` when one is named. No
// refusal, or the refusal.
Refusal writeJoined(dos::FileSystem& fs, Devices& devices, const std::vector<dos::FoundFile>& sources,
                    const std::vector<bool>& asciiSources, const std::string& target, bool exists,
                    bool asciiTarget, bool replaces, const std::string& through) {
  Refusal filled;
  const auto fill = [&](int out) {
    filled = appendSources(fs, devices, out, sources, asciiSources, asciiTarget);
    return filled.text.empty();
  };
  const int r = through.empty() ? dos::writeFile(fs, target, exists, replaces, fill)
                                : dos::writeFileThrough(fs, target, through, replaces, fill);
  if (r == dos::kFillRefused) return filled;
  if (r < 0) return writeRefusal(-r);
  return {};
}

// True when files written into the directory of `target` must not replace
// what is there (kNoReplaceVariable).
bool keepsExisting(const StartSettings& settings, const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string directory = slash == 0 ? std::string("/") : target.substr(0, slash);
  return std::find(settings.noReplaceDirectories.begin(), settings.noReplaceDirectories.end(), directory) !=
         settings.noReplaceDirectories.end();
}

// The file the hand-off's setting (kWriteThroughVariable) names for
// `target`; empty when there is none.
std::string writtenThrough(const StartSettings& settings, const std::string& target) {
  std::string through;
  for (const std::string& setting : settings.writeThrough) {
    if (dos::writesThrough(setting, target, through)) return through;
  }
  return std::string();
}

// The name of `COPY NAME+,,` (blanks may stand around "+" and between the
// commas, switches before or after it), which gives the file the time of
// now and leaves its bytes; else an empty text.
std::string touchedName(std::string_view text) {
  std::string name;
  std::size_t i = 0;
  auto skip = [&] {
    for (;;) {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i + 1 < text.size() && text[i] == '/' && (sameWord(text.substr(i, 2), "/A") || sameWord(text.substr(i, 2), "/B") ||
                                                     sameWord(text.substr(i, 2), "/V") || sameWord(text.substr(i, 2), "/Y"))) {
        i += 2;
        continue;
      }
      return;
    }
  };
  skip();
  const std::size_t start = i;
  while (i < text.size() && text[i] != '+' && !isDelimiter(text[i])) ++i;
  name = std::string(text.substr(start, i - start));
  skip();
  if (name.empty() || i >= text.size() || text[i] != '+') return {};
  ++i;
  for (int comma = 0; comma < 2; ++comma) {
    skip();
    if (i >= text.size() || text[i] != ',') return {};
    ++i;
  }
  skip();
  return i == text.size() ? name : std::string();
}

// The text of a directory name, ending in a separator, to which a file
// name is added.
std::string directoryText(const dos::QualifiedName& q, bool withoutLast) {
  std::string text = q.text;
  if (withoutLast) text.resize(text.size() - q.components().back().size());
  if (!dos::isNameSeparator(text.back())) text += '\\';
  return text;
}

// COPY of the named sources (ASCII or not) to the destination (empty:
// the current directory); the number of files made.
std::size_t copyNamed(CommandContext& c, const std::vector<std::string>& names, const std::vector<bool>& asciiNames,
                      const std::string& destinationName, bool asciiTarget);
// COPY NAME+,,: the files the name matches get the time of now.
void touchFiles(CommandContext& c, const std::string& name);

}  // namespace

void copyFiles(CommandContext& c, const CommandLine& command) {
  if (const std::string touched = touchedName(command.text); !touched.empty()) {
    touchFiles(c, touched);
    return;
  }
  const CopyCommand parsed = copyItems(command.arguments);
  const std::vector<std::vector<CopyName>>& items = parsed.items;
  if (items.size() > 2) {
    refuseExtraParameter(items[2].front().name);
    return;
  }
  const std::vector<CopyName> names = items.empty() ? std::vector<CopyName>() : items[0];
  if (names.empty()) {
    refuse(message::parameterMissing, failure::illegalFunctionCall);
    return;
  }
  if (items.size() == 2 && items[1].size() != 1) {
    refuse(message::invalidName, failure::badFileName);
    return;
  }
  // Once the names are taken, the count of the files made ends what COPY
  // says, also when it made none.
  std::vector<std::string> sourceNames;
  std::vector<bool> ascii;
  for (const CopyName& n : names) {
    sourceNames.push_back(n.name);
    ascii.push_back(n.mode == CopyMode::ascii);
  }
  const std::size_t copied = copyNamed(c, sourceNames, ascii, items.size() == 2 ? items[1][0].name : std::string(),
                                       (items.size() == 2 ? items[1][0].mode : parsed.last) == CopyMode::ascii);
  say(countLine(copied, "file(s) copied"));
}

namespace {

// The sources of a COPY: each wildcard's matches in name order; a
// directory stands for all its files. Each is listed by the directory it
// was named with and its own name when a wildcard or a directory chose it,
// or when several are joined.
struct CopySources {
  std::vector<dos::FoundFile> files;
  std::vector<bool> ascii;
  std::vector<std::string> listed;
  bool listNames = false;

  void say() const {
    if (!listNames) return;
    for (const std::string& n : listed) shell::say(n);
  }
};

// False after the refusal.
bool findCopySources(CommandContext& c, const std::vector<std::string>& names, const std::vector<bool>& asciiNames,
                     CopySources& sources) {
  sources.listNames = names.size() > 1;
  for (std::size_t n = 0; n < names.size(); ++n) {
    const std::string& name = names[n];
    const bool asciiSource = asciiNames[n];
    if (std::string device = deviceOf(name); !device.empty()) {
      sources.listed.push_back(device);
      sources.files.push_back({std::move(device), std::string(), dos::HostEntry::Type::other});
      sources.ascii.push_back(true);
      continue;
    }
    dos::QualifiedName q;
    if (!c.qualify(name, q, message::fileNotFound)) return false;
    std::string shownDirectory = typedDirectory(name);
    if (!q.hasWildcard) {
      dos::HostName host;
      const int r = dos::resolveHostName(c.fs, c.drives, q, host);
      if (r == 0 && host.exists && host.type == dos::HostEntry::Type::regular) {
        sources.files.push_back({dos::componentDosName(q.components().back()), host.path, host.type});
        sources.ascii.push_back(asciiSource);
        sources.listed.push_back(shownDirectory + sources.files.back().dosName);
        continue;
      }
      if (r < 0 || !host.exists || host.type != dos::HostEntry::Type::directory ||
          !c.qualify(directoryText(q, false) + "*.*", q, message::fileNotFound)) {
        refuse(std::string(message::fileNotFound) + " - " + name, failure::fileNotFound);
        return false;
      }
      shownDirectory = typedDirectory(name + "\\");
    }
    sources.listNames = true;
    std::vector<dos::FoundFile> found;
    const int searched = dos::findFiles(c.fs, c.drives, q, found);
    if (searched == -EACCES || searched == -EPERM) {
      // A directory this user may not read is no directory without files.
      refuse(message::accessDenied, failure::permissionDenied, name);
      return false;
    }
    if (searched == 0) sources.files.insert(sources.files.end(), found.begin(), found.end());
    sources.ascii.resize(sources.files.size(), asciiSource);
    for (const dos::FoundFile& f : found) sources.listed.push_back(shownDirectory + f.dosName);
  }
  if (sources.files.empty()) {
    refuse(std::string(message::fileNotFound) + " - " + names[0], failure::fileNotFound);
    return false;
  }
  return true;
}

// Every source to the device, one after the other; the number of files made.
std::size_t copyToDevice(CommandContext& c, const CopySources& sources, const std::string& device,
                         const std::string& destinationName, bool asciiTarget) {
  sources.say();
  const dos::UniqueFd out(c.fs, c.devices.open(device, true));
  const Refusal refusal = !out ? writeRefusal(-out.error())
                               : appendSources(c.fs, c.devices, out.get(), sources.files, sources.ascii, asciiTarget);
  if (refusal.text.empty()) return 1;
  refuse(refusal.text, refusal.failure, destinationName);
  return 0;
}

// Each source into the directory under the name the pattern gives it;
// joined sources go into one file named after the first. The number of
// files made.
std::size_t copyIntoDirectory(CommandContext& c, const CopySources& sources, const std::string& directory,
                              const std::string& pattern, bool joined, bool asciiTarget) {
  if (joined) sources.say();
  std::size_t copied = 0;
  for (std::size_t i = 0; i < (joined ? 1 : sources.files.size()); ++i) {
    dos::QualifiedName q;
    dos::HostName target;
    if (!joined && sources.listNames) say(sources.listed[i]);
    if (!c.qualify(directory + targetName(pattern, sources.files[i].dosName), q, message::invalidName)) continue;
    if (dos::resolveHostName(c.fs, c.drives, q, target) < 0) {
      refuse(message::pathNotFound, failure::pathNotFound, q.text);
      return copied;
    }
    if (joined ? copyInto(c, sources.files, sources.ascii, target, q.text, asciiTarget)
               : copyInto(c, {sources.files[i]}, {sources.ascii[i]}, target, q.text, asciiTarget)) {
      ++copied;
    }
  }
  return copied;
}

std::size_t copyNamed(CommandContext& c, const std::vector<std::string>& names, const std::vector<bool>& asciiNames,
                      const std::string& destinationName, bool asciiTarget) {
  CopySources sources;
  if (!findCopySources(c, names, asciiNames, sources)) return 0;
  if (const std::string device = deviceOf(destinationName); !device.empty()) {
    return copyToDevice(c, sources, device, destinationName, asciiTarget);
  }
  // The destination: a file, or a directory (also the current one when
  // none is named) that takes each file under its own name, or under the
  // name a wildcard destination gives it.
  dos::QualifiedName destination;
  if (!c.qualify(destinationName, destination, message::invalidName)) return 0;
  dos::HostName host;
  std::string parent;
  if ((destination.hasWildcard ? dos::resolveParentDirectory(c.fs, c.drives, destination, parent)
                               : dos::resolveHostName(c.fs, c.drives, destination, host)) < 0) {
    refuse(message::pathNotFound, failure::pathNotFound, destination.text);
    return 0;
  }
  const bool intoDirectory = host.exists && host.type == dos::HostEntry::Type::directory;
  if (!intoDirectory && !destination.hasWildcard) {
    sources.say();
    return copyInto(c, sources.files, sources.ascii, host, destination.text, asciiTarget) ? 1 : 0;
  }
  return copyIntoDirectory(c, sources, directoryText(destination, !intoDirectory),
                           intoDirectory ? "*.*" : destination.components().back(), names.size() > 1, asciiTarget);
}

void touchFiles(CommandContext& c, const std::string& name) {
  dos::QualifiedName q;
  std::size_t touched = 0;
  if (c.qualify(name, q, message::fileNotFound)) {
    std::vector<dos::FoundFile> found;
    if (dos::findFiles(c.fs, c.drives, q, found) < 0 || found.empty()) {
      refuse(std::string(message::fileNotFound) + " - " + name, failure::fileNotFound);
    }
    const std::string shownDirectory = typedDirectory(name);
    for (const dos::FoundFile& f : found) {
      if (q.hasWildcard) say(shownDirectory + f.dosName);
      if (const int r = c.fs.touchFile(f.hostPath); r < 0) {
        const Refusal refusal = writeRefusal(-r);
        refuse(refusal.text, refusal.failure, f.dosName);
      } else {
        ++touched;
      }
    }
  }
  say(countLine(touched, "file(s) copied"));
}

}  // namespace

bool copyInto(CommandContext& c, const std::vector<dos::FoundFile>& sources, const std::vector<bool>& asciiSources,
              const dos::HostName& target, const std::string& targetName, bool asciiTarget) {
  // A link to nothing is replaced like any link; a directory, FIFO or device is refused.
  if (target.exists && target.type != dos::HostEntry::Type::regular && c.fs.isSymbolicLink(target.path) != 1) {
    refuse(message::accessDenied, failure::pathFileAccessError, targetName);
    return false;
  }
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // The first of several sources may be the destination: the others are
    // appended to it.
    const bool appending = i == 0 && sources.size() > 1;
    const dos::FoundFile& s = sources[i];
    if (target.exists && !appending && sameFile(c.fs, s.hostPath, target.path)) {
      refuse(sources.size() > 1 ? message::destinationIsSource : message::ontoItself, failure::pathFileAccessError,
             targetName);
      return false;
    }
  }
  const bool replaces = !keepsExisting(c.settings, target.path);
  if (!replaces && (target.exists || c.fs.isSymbolicLink(target.path) == 1)) {
    refuse(message::cannotCreate, failure::pathFileAccessError, targetName);
    return false;
  }
  const Refusal refusal =
      writeJoined(c.fs, c.devices, sources, asciiSources, target.path, target.exists, asciiTarget, replaces,
                  writtenThrough(c.settings, target.path));
  if (refusal.text.empty()) return true;
  refuse(refusal.text, refusal.failure, targetName);
  return false;
}

}  // namespace corvelan::shell
