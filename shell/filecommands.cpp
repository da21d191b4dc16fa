// DEL and REN.
#include <cerrno>

#include "base/failure.h"
#include "dos/hosterrors.h"
#include "dos/hostnames.h"
#include "shell/console.h"
#include "shell/interpreter.h"
#include "shell/targetname.h"

namespace corvelan::shell {

namespace {

bool accessRefused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

int deleteFailure(int error) { return dos::failureForHostError(dos::HostOperation::deleteFile, error); }

}  // namespace

bool Interpreter::oneArgument(const CommandLine& command) {
  if (command.arguments.size() == 1) return true;
  refuse(command.arguments.empty() ? message::parameterMissing : message::tooManyParameters,
         failure::illegalFunctionCall);
  return false;
}

void Interpreter::deleteFiles(const CommandLine& command) {
  if (!oneArgument(command)) return;
  dos::QualifiedName pattern;
  if (!qualify(command.arguments[0], pattern, message::fileNotFound)) return;
  std::vector<dos::FoundFile> files;
  if (dos::findFiles(fs_, drives_, pattern, files) < 0 || files.empty()) {
    refuse(message::fileNotFound, failure::fileNotFound, pattern.text);
    return;
  }
  for (const dos::FoundFile& f : files) {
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
    refuse(message::tooManyParameters, failure::illegalFunctionCall);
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
      refuse(std::string(message::duplicateName) + " - " + name, failure::pathFileAccessError);
      continue;
    }
    const int r = link ? fs_.replaceFile(f.hostPath, host.path) : fs_.renameFile(f.hostPath, host.path);
    if (r == -EEXIST) {
      refuse(std::string(message::duplicateName) + " - " + name, failure::pathFileAccessError);
    } else if (r < 0) {
      refuse(std::string(message::accessDenied) + " - " + f.dosName,
             dos::failureForHostError(dos::HostOperation::openForWriting, -r));
    }
  }
}

}  // namespace corvelan::shell
