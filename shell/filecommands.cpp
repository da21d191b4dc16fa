// The commands on files and directories by their names: DEL, REN, TYPE,
// MD, RD, CD and TRUENAME.
#include "shell/filecommands.h"

#include <cerrno>

#include "base/failure.h"
#include "base/text.h"
#include "dos/hosterrors.h"
#include "dos/hostnames.h"
#include "dos/uniquefd.h"
#include "shell/answers.h"
#include "shell/console.h"
#include "shell/switches.h"
#include "shell/targetname.h"

namespace corvelan::shell {

namespace {

// Takes the positive errno value, so callers negate the result of a file system call first.
bool accessRefused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Whether a last component matches every name: "*.*", "????????.???" and
// the like, each part a "*" or "?" up to its full length.
bool matchesEveryName(std::string_view component) {
  // A component without a dot gives false, even a plain "*".
  const std::size_t dot = component.find('.');
  if (dot == std::string_view::npos) return false;
  auto wholePart = [](std::string_view part, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      if (i >= part.size() || (part[i] != '?' && part[i] != '*')) return false;
      if (part[i] == '*') return true;
    }
    return true;
  };
  return wholePart(component.substr(0, dot), 8) && wholePart(component.substr(dot + 1), 3);
}

int deleteFailure(int error) { return dos::failureForHostError(dos::HostOperation::deleteFile, error); }

constexpr std::size_t kTypeBuffer = 64 * 1024;

// Writes text from the handle up to its first 0x1A.
void typeText(dos::FileSystem& fs, int handle, const std::string& name) {
  std::string buffer(kTypeBuffer, '\0');
  for (;;) {
    const long n = fs.readBytes(handle, buffer.data(), buffer.size());
    if (n < 0) refuse(message::readError, failure::pathFileAccessError, name);
    // A failed read, already reported, ends the loop just as the end of the file does.
    if (n <= 0) break;
    const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t stop = got.find('\x1a');
    // Without a 0x1A, stop is npos and substr gives the whole piece, so one call serves both
    // cases.
    writeOut(got.substr(0, stop));
    if (stop != std::string_view::npos) break;
  }
}

// A wildcard component in the form TRUENAME shows it: each "*" filled
// with "?" to the end of its part ("*.TXT" is "????????.TXT").
std::string filledComponent(const std::string& component) {
  // The parts are filled after the conversion to the DOS form, so the widths 8 and 3 count DOS
  // characters.
  const std::string name = dos::componentDosName(component);
  const std::size_t dot = name.find('.');
  auto fill = [](std::string_view part, std::size_t width) {
    const std::size_t star = part.find('*');
    if (star == std::string_view::npos) return std::string(part);
    // Whatever follows the "*" is dropped: "A*B" becomes "A" and seven "?". A part without "*"
    // returns above unpadded.
    std::string out(part.substr(0, star));
    if (out.size() < width) out.append(width - out.size(), '?');
    return out;
  };
  if (dot == std::string::npos) return fill(name, 8);
  return fill(std::string_view(name).substr(0, dot), 8) + "." + fill(std::string_view(name).substr(dot + 1), 3);
}

}  // namespace

// Turns the one name into a pattern, asks where needed, collects the matches and then deletes them
// one by one. Each check returns before anything is deleted.
void deleteFiles(CommandContext& c, const CommandLine& command) {
  // /P asks before each file; any other switch is refused.
  static constexpr Switch kSwitches[] = {{'P'}};
  const TakenWords taken = takeSwitches(command.arguments, {kSwitches});
  if (!taken.refused.empty()) {
    refuse(std::string(message::invalidSwitch) + taken.refused, failure::illegalFunctionCall);
    return;
  }
  const bool each = taken.has('P');
  const std::vector<std::string> names = taken.names();
  if (names.empty()) {
    refuse(message::parameterMissing, failure::illegalFunctionCall);
    return;
  }
  if (names.size() > 1) {
    refuseExtraParameter(names[1]);
    return;
  }
  dos::QualifiedName pattern;
  if (!c.qualify(names[0], pattern, message::fileNotFound)) return;
  // A directory stands for all its files.
  dos::HostName host;
  // A name with a wildcard is not looked up as a directory. The host fields are read only after
  // the lookup has succeeded.
  const bool directory = !pattern.hasWildcard && dos::resolveHostName(c.fs, c.drives, pattern, host) == 0 &&
                         host.exists && host.type == dos::HostEntry::Type::directory;
  if (directory) {
    const bool separated = dos::isNameSeparator(pattern.text.back());
    // A name that already ends in a separator gets "*.*" without another one: "C:\FBB\" and
    // "C:\FBB" both become "C:\FBB\*.*". The joined text is a new string, so pattern can be the
    // output as well.
    if (!c.qualify(pattern.text + (separated ? "*.*" : "\\*.*"), pattern, message::fileNotFound)) return;
  }
  std::string parent;
  // With /P each file has its own question, so this one is left out. It is also skipped when the
  // parent directory cannot be resolved, and the search below then decides the message.
  if (!each && (directory || matchesEveryName(pattern.components().back())) &&
      dos::resolveParentDirectory(c.fs, c.drives, pattern, parent) == 0) {
    say(message::allFilesDeleted);
    if (!askYesNo(message::areYouSure)) return;
  }
  // The list is complete before the first file is removed, so the deletions cannot disturb the
  // search.
  std::vector<dos::FoundFile> files;
  if (dos::findFiles(c.fs, c.drives, pattern, files) < 0 || files.empty()) {
    refuse(message::fileNotFound, failure::fileNotFound, pattern.text);
    return;
  }
  // Cutting the last component keeps the separator: "C:\FBB\*.LOG" less 5 characters is "C:\FBB\",
  // ready for a file name.
  const std::string folder = pattern.text.substr(0, pattern.text.size() - pattern.components().back().size());
  for (const dos::FoundFile& f : files) {
    if (each && !askYesNo(folder + f.dosName + ",    Delete (Y/N)?")) continue;
    const int r = c.fs.removeFile(f.hostPath);
    // A file that cannot be removed is reported and the loop goes on with the next.
    if (r < 0) {
      refuse(std::string(accessRefused(-r) ? message::accessDenied : message::fileNotFound) + " - " + f.dosName,
             deleteFailure(-r));
    }
  }
}

// Finds all files of the source pattern first, then builds and checks a new name for each, so one
// refused file does not stop the others.
void renameFiles(CommandContext& c, const CommandLine& command) {
  if (command.arguments.size() < 2) {
    refuse(message::parameterMissing, failure::illegalFunctionCall);
    return;
  }
  if (command.arguments.size() > 2) {
    refuseExtraParameter(command.arguments[2]);
    return;
  }
  const std::string& newName = command.arguments[1];
  // The new name is a name in the directory of the file, never a path.
  for (char c : newName) {
    if (dos::isNameSeparator(c) || c == ':') {
      refuse(message::invalidName, failure::badFileName, newName);
      return;
    }
  }
  dos::QualifiedName source;
  dos::QualifiedName target;
  // The new name is qualified as if in the current directory, but only its last component is used
  // below. The directory comes from the source.
  if (!c.qualify(command.arguments[0], source, message::fileNotFound) ||
      !c.qualify(newName, target, message::invalidName)) {
    return;
  }
  std::vector<dos::FoundFile> files;
  // The list is taken before any rename, so a file is not found again under its new name.
  if (dos::findFiles(c.fs, c.drives, source, files) < 0 || files.empty()) {
    refuse(message::fileNotFound, failure::fileNotFound, source.text);
    return;
  }
  // The directory of the source as a name, to which each new name is added.
  const std::string directory = source.text.substr(0, source.text.size() - source.components().back().size());
  const std::string pattern = target.components().back();
  for (const dos::FoundFile& f : files) {
    // The pattern is applied to each name found: "*.OLD" and "A.LOG" give "A.OLD".
    const std::string name = targetName(pattern, f.dosName);
    dos::QualifiedName q;
    dos::HostName host;
    // An empty or refused new name skips this file only.
    if (name.empty() || !c.qualify(directory + name, q, message::invalidName)) continue;
    if (dos::resolveHostName(c.fs, c.drives, q, host) < 0) {
      refuse(message::invalidName, failure::badFileName, name);
      continue;
    }
    // A symbolic link at the new name is replaced, never followed.
    const bool link = host.exists && c.fs.isSymbolicLink(host.path) == 1;
    // A file renamed to its own name also ends here when the lookup finds it.
    if (host.exists && !link) {
      refuse(message::duplicateName, failure::pathFileAccessError, name);
      continue;
    }
    const int r = link ? c.fs.replaceFile(f.hostPath, host.path) : c.fs.renameFile(f.hostPath, host.path);
    // The name can be taken between the check above and the rename, and EEXIST then gets the same
    // message.
    if (r == -EEXIST) {
      refuse(message::duplicateName, failure::pathFileAccessError, name);
    } else if (r < 0) {
      refuse(std::string(message::accessDenied) + " - " + f.dosName,
             dos::failureForHostError(dos::HostOperation::openForWriting, -r));
    }
  }
}

// Tries the name as a device first, then as one regular file. Both ways end in typeText, so the
// stop at 0x1A holds for devices too.
void typeFile(CommandContext& c, const CommandLine& command) {
  if (!oneArgument(command)) return;
  const std::string& name = command.arguments[0];
  if (const std::string device = deviceOf(name); !device.empty()) {
    const dos::UniqueFd input(c.fs, c.devices.open(device, false));
    if (input) typeText(c.fs, input.get(), name);
    return;
  }
  dos::QualifiedName q;
  if (!c.qualify(name, q, message::invalidName)) return;
  dos::HostName host;
  if (q.hasWildcard) {
    refuse(message::invalidName, failure::badFileName, name);
    return;
  }
  // Directories and other entries that are not regular files get the same answer as a missing
  // file.
  if (dos::resolveHostName(c.fs, c.drives, q, host) < 0 || !host.exists || host.type != dos::HostEntry::Type::regular) {
    refuse(std::string(message::fileNotFound) + " - " + name, failure::fileNotFound);
    return;
  }
  const dos::UniqueFd file(c.fs, c.fs.openForReading(host.path));
  if (!file) {
    refuse(message::accessDenied, failure::pathFileAccessError, name);
    return;
  }
  typeText(c.fs, file.get(), name);
}

void makeDirectory(CommandContext& c, const CommandLine& command) {
  if (!oneArgument(command)) return;
  dos::QualifiedName q;
  if (!c.qualify(command.arguments[0], q, message::cannotMakeDirectory)) return;
  dos::HostName host;
  // The order matters: createDirectory stands last, so it runs only when the name resolved, is
  // free and has a last component. Its own failure gives the same message.
  if (q.hasWildcard || dos::resolveHostName(c.fs, c.drives, q, host) < 0 || host.exists ||
      q.components().back().empty() || c.fs.createDirectory(host.path) < 0) {
    refuse(message::cannotMakeDirectory, failure::pathFileAccessError, q.text);
  }
}

// Checks that the name is an existing directory, then that it is not the current one of its drive,
// before the host is asked to remove it.
void removeDirectory(CommandContext& c, const CommandLine& command) {
  if (!oneArgument(command)) return;
  dos::QualifiedName q;
  if (!c.qualify(command.arguments[0], q, message::cannotRemoveDirectory)) return;
  dos::HostName host;
  if (q.hasWildcard || dos::resolveHostName(c.fs, c.drives, q, host) < 0 || !host.exists ||
      host.type != dos::HostEntry::Type::directory || q.components().back().empty()) {
    refuse(message::cannotRemoveDirectory, failure::pathFileAccessError, q.text);
    return;
  }
  // Joins the components in the form changeDirectory stores, such as "FBB\STATS" without drive or
  // leading "\", so that a plain string comparison is enough.
  std::string directory;
  for (const std::string& c : q.components()) {
    if (!directory.empty()) directory += '\\';
    directory += dos::componentDosName(c);
  }
  // The comparison uses the drive of the name, which need not be the current drive.
  if (directory == c.drives.currentDirectory(q.drive)) {
    refuse(std::string(message::removingCurrent) + q.drive + ":\\" + directory, failure::pathFileAccessError);
    return;
  }
  if (c.fs.removeDirectory(host.path) < 0) refuse(message::cannotRemoveDirectory, failure::pathFileAccessError, q.text);
}

void changeDirectory(CommandContext& c, const CommandLine& command) {
  if (command.arguments.size() > 1) {
    refuseExtraParameter(command.arguments[1]);
    return;
  }
  // Neither "CD" nor "CD D:" changes anything; both only show a directory.
  if (command.arguments.empty() || isDriveChange(command.arguments[0])) {
    // Show the current directory of the drive.
    const char drive = command.arguments.empty() ? c.drives.currentDrive() : upperCase(command.arguments[0][0]);
    if (!c.drives.isMapped(drive)) {
      refuse(message::invalidDrive, failure::deviceUnavailable);
      return;
    }
    // The stored directory has no leading "\" and is empty for the root, so the root of D shows as
    // "D:\".
    say(std::string(1, drive) + ":\\" + c.drives.currentDirectory(drive));
    return;
  }
  dos::QualifiedName q;
  if (!c.qualify(command.arguments[0], q, message::invalidDirectory)) return;
  dos::HostName host;
  // All checks come before setCurrentDirectory, so a refused name leaves the drive where it was.
  if (q.hasWildcard || dos::resolveHostName(c.fs, c.drives, q, host) < 0 || !host.exists ||
      host.type != dos::HostEntry::Type::directory) {
    refuse(message::invalidDirectory, failure::pathNotFound, q.text);
    return;
  }
  // The directory as DOS keeps it: "\" between the components, each in
  // its plain form.
  std::vector<std::string> components = q.components();
  // A name ending in a separator has an empty last component. Without this "\FBB\" would be stored
  // as "FBB\", which the comparison in removeDirectory would miss.
  if (components.back().empty()) components.pop_back();
  std::string directory;
  for (const std::string& c : components) {
    if (!directory.empty()) directory += '\\';
    directory += dos::componentDosName(c);
  }
  c.drives.setCurrentDirectory(q.drive, std::move(directory));
}

void trueName(CommandContext& c, const CommandLine& command) {
  if (command.arguments.size() > 1) {
    refuseExtraParameter(command.arguments[1]);
    return;
  }
  // Without an argument "." stands for the current directory.
  const std::string name = command.arguments.empty() ? std::string(".") : command.arguments[0];
  if (const std::string device = deviceOf(name); !device.empty()) {
    // A device is shown behind the current drive and with "/", where a file gets "\".
    say(std::string(1, c.drives.currentDrive()) + ":/" + device);
    return;
  }
  dos::QualifiedName q;
  if (!c.qualify(name, q, message::pathNotFound)) return;
  std::string directory;
  // Only the parent directory has to resolve, so a file that does not exist, or a wildcard, still
  // gets its full name.
  if (dos::resolveParentDirectory(c.fs, c.drives, q, directory) < 0) {
    refuse(message::pathNotFound, failure::pathNotFound, q.text);
    return;
  }
  std::string text = std::string(1, q.drive) + ":\\";
  bool first = true;
  for (const std::string& c : q.components()) {
    // Empty components add nothing, so a trailing separator is not shown and a root stays "C:\".
    if (c.empty()) continue;
    if (!first) text += '\\';
    text += filledComponent(c);
    first = false;
  }
  say(text);
}

}  // namespace corvelan::shell
