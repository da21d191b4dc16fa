// DEL and REN.
#include <cerrno>

#include "base/failure.h"
#include "dos/hosterrors.h"
#include "dos/hostnames.h"
#include "shell/answers.h"
#include "shell/console.h"
#include "shell/interpreter.h"
#include "shell/targetname.h"

namespace corvelan::shell {

namespace {

bool accessRefused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Whether a last component matches every name: "*.*", "????????.???" and
// the like, each part a "*" or "?" up to its full length.
bool matchesEveryName(std::string_view component) {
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

}  // namespace

bool Interpreter::oneArgument(const CommandLine& command) {
  if (command.arguments.size() == 1) return true;
  if (command.arguments.empty()) {
    refuse(message::parameterMissing, failure::illegalFunctionCall);
  } else {
    refuseExtraParameter(command.arguments[1]);
  }
  return false;
}

void Interpreter::deleteFiles(const CommandLine& command) {
  // /P asks before each file; any other switch is refused.
  bool each = false;
  std::vector<std::string> names;
  for (const std::string& a : command.arguments) {
    if (a.size() >= 2 && a[0] == '/') {
      if (!sameWord(a, "/P")) {
        refuse(std::string(message::invalidSwitch) + a, failure::illegalFunctionCall);
        return;
      }
      each = true;
    } else {
      names.push_back(a);
    }
  }
  if (names.empty()) {
    refuse(message::parameterMissing, failure::illegalFunctionCall);
    return;
  }
  if (names.size() > 1) {
    refuseExtraParameter(names[1]);
    return;
  }
  dos::QualifiedName pattern;
  if (!qualify(names[0], pattern, message::fileNotFound)) return;
  // A directory stands for all its files.
  dos::HostName host;
  const bool directory = !pattern.hasWildcard && dos::resolveHostName(fs_, drives_, pattern, host) == 0 &&
                         host.exists && host.type == dos::HostEntry::Type::directory;
  if (directory) {
    const bool separated = dos::isNameSeparator(pattern.text.back());
    if (!qualify(pattern.text + (separated ? "*.*" : "\\*.*"), pattern, message::fileNotFound)) return;
  }
  std::string parent;
  if (!each && (directory || matchesEveryName(pattern.components().back())) &&
      dos::resolveParentDirectory(fs_, drives_, pattern, parent) == 0) {
    say(message::allFilesDeleted);
    if (!askYesNo(message::areYouSure)) return;
  }
  std::vector<dos::FoundFile> files;
  if (dos::findFiles(fs_, drives_, pattern, files) < 0 || files.empty()) {
    refuse(message::fileNotFound, failure::fileNotFound, pattern.text);
    return;
  }
  const std::string folder = pattern.text.substr(0, pattern.text.size() - pattern.components().back().size());
  for (const dos::FoundFile& f : files) {
    if (each && !askYesNo(folder + f.dosName + ",    Delete (Y/N)?")) continue;
    const int r = fs_.removeFile(f.hostPath);
    if (r < 0) {
      refuse(std::string(accessRefused(-r) ? message::accessDenied : message::fileNotFound) + " - " + f.dosName,
             deleteFailure(-r));
    }
  }
}

void Interpreter::renameFiles(const CommandLine& command) {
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
  if (!qualify(command.arguments[0], source, message::fileNotFound) ||
      !qualify(newName, target, message::invalidName)) {
    return;
  }
  std::vector<dos::FoundFile> files;
  if (dos::findFiles(fs_, drives_, source, files) < 0 || files.empty()) {
    refuse(message::fileNotFound, failure::fileNotFound, source.text);
    return;
  }
  // The directory of the source as a name, to which each new name is added.
  const std::string directory = source.text.substr(0, source.text.size() - source.components().back().size());
  const std::string pattern = target.components().back();
  for (const dos::FoundFile& f : files) {
    const std::string name = targetName(pattern, f.dosName);
    dos::QualifiedName q;
    dos::HostName host;
    if (name.empty() || !qualify(directory + name, q, message::invalidName)) continue;
    if (dos::resolveHostName(fs_, drives_, q, host) < 0) {
      refuse(message::invalidName, failure::badFileName, name);
      continue;
    }
    // A symbolic link at the new name is replaced, never followed.
    const bool link = host.exists && fs_.isSymbolicLink(host.path) == 1;
    if (host.exists && !link) {
      refuse(message::duplicateName, failure::pathFileAccessError, name);
      continue;
    }
    const int r = link ? fs_.replaceFile(f.hostPath, host.path) : fs_.renameFile(f.hostPath, host.path);
    if (r == -EEXIST) {
      refuse(message::duplicateName, failure::pathFileAccessError, name);
    } else if (r < 0) {
      refuse(std::string(message::accessDenied) + " - " + f.dosName,
             dos::failureForHostError(dos::HostOperation::openForWriting, -r));
    }
  }
}

}  // namespace corvelan::shell
