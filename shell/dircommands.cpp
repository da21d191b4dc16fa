// TYPE, MD, RD and DIR.
#include <cstdio>
#include <ctime>

#include "base/failure.h"
#include "dos/hostnames.h"
#include "dos/uniquefd.h"
#include "shell/console.h"
#include "shell/filenames.h"
#include "shell/interpreter.h"

namespace corvelan::shell {

namespace {

constexpr std::size_t kTypeBuffer = 64 * 1024;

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

// One line of the listing: name, extension, size or <DIR>, date and time.
std::string entryLine(std::string_view dosName, bool directory, unsigned long long size, std::time_t when) {
  const std::size_t dot = dosName == "." || dosName == ".." ? std::string_view::npos : dosName.find('.');
  const std::string_view name = dosName.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : dosName.substr(dot + 1);
  std::string line = padRight(name, 8) + " " + padRight(extension, 3);
  line += directory ? std::string(" <DIR>        ") : padLeft(grouped(size), 14);
  return line + " " + stamp(when);
}

// The directory part of a qualified name, as the listing names it:
// "C:\FBB\STATS", "C:\".
std::string directoryOf(const dos::QualifiedName& q) {
  std::string text = q.text.substr(0, q.text.size() - q.components().back().size());
  if (text.size() > 3) text.pop_back();
  return text;
}

// Writes text from the handle up to its first 0x1A.
void typeText(dos::FileSystem& fs, int handle, const std::string& name) {
  std::string buffer(kTypeBuffer, '\0');
  for (;;) {
    const long n = fs.readBytes(handle, buffer.data(), buffer.size());
    if (n < 0) refuse(message::readError, failure::pathFileAccessError, name);
    if (n <= 0) break;
    const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t stop = got.find('\x1a');
    writeOut(got.substr(0, stop));
    if (stop != std::string_view::npos) break;
  }
}

}  // namespace

void Interpreter::typeFile(const CommandLine& command) {
  if (!oneArgument(command)) return;
  const std::string& name = command.arguments[0];
  if (const std::string device = deviceOf(name); !device.empty()) {
    const dos::UniqueFd input(fs_, devices_.open(device, false));
    if (input) typeText(fs_, input.get(), name);
    return;
  }
  dos::QualifiedName q;
  if (!qualify(name, q, message::invalidName)) return;
  dos::HostName host;
  if (q.hasWildcard) {
    refuse(message::invalidName, failure::badFileName, name);
    return;
  }
  if (dos::resolveHostName(fs_, drives_, q, host) < 0 || !host.exists || host.type != dos::HostEntry::Type::regular) {
    refuse(std::string(message::fileNotFound) + " - " + name, failure::fileNotFound);
    return;
  }
  const dos::UniqueFd file(fs_, fs_.openForReading(host.path));
  if (!file) {
    refuse(message::accessDenied, failure::pathFileAccessError, name);
    return;
  }
  typeText(fs_, file.get(), name);
}

void Interpreter::makeDirectory(const CommandLine& command) {
  if (!oneArgument(command)) return;
  dos::QualifiedName q;
  if (!qualify(command.arguments[0], q, message::cannotMakeDirectory)) return;
  dos::HostName host;
  if (q.hasWildcard || dos::resolveHostName(fs_, drives_, q, host) < 0 || host.exists ||
      q.components().back().empty() || fs_.createDirectory(host.path) < 0) {
    refuse(message::cannotMakeDirectory, failure::pathFileAccessError, q.text);
  }
}

void Interpreter::removeDirectory(const CommandLine& command) {
  if (!oneArgument(command)) return;
  dos::QualifiedName q;
  if (!qualify(command.arguments[0], q, message::cannotRemoveDirectory)) return;
  dos::HostName host;
  if (q.hasWildcard || dos::resolveHostName(fs_, drives_, q, host) < 0 || !host.exists ||
      host.type != dos::HostEntry::Type::directory || q.components().back().empty()) {
    refuse(message::cannotRemoveDirectory, failure::pathFileAccessError, q.text);
    return;
  }
  std::string directory;
  for (const std::string& c : q.components()) {
    if (!directory.empty()) directory += '\\';
    directory += dos::componentDosName(c);
  }
  if (directory == drives_.currentDirectory(q.drive)) {
    refuse(std::string(message::removingCurrent) + q.drive + ":\\" + directory, failure::pathFileAccessError);
    return;
  }
  if (fs_.removeDirectory(host.path) < 0) refuse(message::cannotRemoveDirectory, failure::pathFileAccessError, q.text);
}

void Interpreter::listDirectory(const CommandLine& command) {
  std::string name;
  for (const std::string& a : command.arguments) {
    if (a.size() >= 2 && a[0] == '/') {
      if (sameWord(a, "/P")) continue;  // nobody to page for
      refuse(std::string(message::invalidSwitch) + a, failure::illegalFunctionCall);
      return;
    }
    if (!name.empty()) {
      refuse(message::tooManyParameters, failure::illegalFunctionCall);
      return;
    }
    name = a;
  }
  dos::QualifiedName q;
  if (!qualify(name, q, message::fileNotFound)) return;
  // A directory lists all its entries; a name without extension lists
  // every extension of it.
  dos::HostName host;
  if (!q.hasWildcard && dos::resolveHostName(fs_, drives_, q, host) == 0 && host.exists &&
      host.type == dos::HostEntry::Type::directory) {
    const bool separated = dos::isNameSeparator(q.text.back());
    if (!qualify(q.text + (separated ? "*.*" : "\\*.*"), q, message::fileNotFound)) return;
  } else if (q.components().back().find('.') == std::string::npos) {
    if (!qualify(q.text + ".*", q, message::fileNotFound)) return;
  }
  say("");
  say(std::string(" Volume in drive ") + q.drive + " has no label");
  say(" Directory of " + directoryOf(q));
  say("");
  std::string hostDirectory;
  std::vector<dos::FoundFile> found;
  if (dos::resolveParentDirectory(fs_, drives_, q, hostDirectory) < 0 ||
      dos::findFiles(fs_, drives_, q, found, true) < 0) {
    refuse(message::fileNotFound, failure::fileNotFound, q.text);
    return;
  }
  std::size_t count = 0;
  unsigned long long bytes = 0;
  const std::string pattern = q.components().back();
  dos::EntryStatus st;
  if (q.components().size() > 1 && (pattern == "*.*" || pattern == "*") && fs_.entryStatus(hostDirectory, st) == 0) {
    for (std::string_view dot : {".", ".."}) {
      say(entryLine(dot, true, 0, st.modified));
      ++count;
    }
  }
  for (const dos::FoundFile& f : found) {
    if (fs_.entryStatus(f.hostPath, st) != 0) continue;
    const bool directory = f.type == dos::HostEntry::Type::directory;
    say(entryLine(f.dosName, directory, st.size, st.modified));
    ++count;
    if (!directory) bytes += st.size;
  }
  if (count == 0) {
    refuse(message::fileNotFound, failure::fileNotFound, q.text);
    return;
  }
  say(padLeft(std::to_string(count), 9) + " file(s) " + padLeft(grouped(bytes), 14) + " bytes");
  std::uint64_t free = 0;
  fs_.freeSpace(hostDirectory, free);
  say(padLeft(grouped(free), 32) + " bytes free");
}

}  // namespace corvelan::shell
