// DEL and REN.
#include <cerrno>

#include "dos/hostnames.h"
#include "shell/console.h"
#include "shell/interpreter.h"
#include "shell/targetname.h"

namespace corvelan::shell {

namespace {

bool accessRefused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

void Interpreter::deleteFiles(const CommandLine& command) {
  if (command.arguments.empty()) {
    say(message::parameterMissing);
    return;
  }
  if (command.arguments.size() > 1) {
    say(message::tooManyParameters);
    return;
  }
  dos::QualifiedName pattern;
  if (!qualify(command.arguments[0], pattern, message::fileNotFound)) return;
  std::vector<dos::FoundFile> files;
  if (dos::findFiles(fs_, drives_, pattern, files) < 0 || files.empty()) {
    say(message::fileNotFound);
    return;
  }
  for (const dos::FoundFile& f : files) {
    const int r = fs_.removeFile(f.hostPath);
    if (r < 0) say(std::string(accessRefused(-r) ? message::accessDenied : message::fileNotFound) + " - " + f.dosName);
  }
}

void Interpreter::renameFiles(const CommandLine& command) {
  if (command.arguments.size() < 2) {
    say(message::parameterMissing);
    return;
  }
  if (command.arguments.size() > 2) {
    say(message::tooManyParameters);
    return;
  }
  const std::string& newName = command.arguments[1];
  // The new name is a name in the directory of the file, never a path.
  for (char c : newName) {
    if (dos::isNameSeparator(c) || c == ':') {
      say(message::invalidName);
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
    say(message::fileNotFound);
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
      say(message::invalidName);
      continue;
    }
    if (host.exists) {
      say(std::string(message::duplicateName) + " - " + name);
      continue;
    }
    const int r = fs_.renameFile(f.hostPath, host.path);
    if (r == -EEXIST) {
      say(std::string(message::duplicateName) + " - " + name);
    } else if (r < 0) {
      say(std::string(message::accessDenied) + " - " + f.dosName);
    }
  }
}

}  // namespace corvelan::shell
