// TYPE, MD and RD.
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

// The size of one read, not a limit on the file: typeText loops until the input ends.
constexpr std::size_t kTypeBuffer = 64 * 1024;

// Writes text from the handle up to its first 0x1A.
void typeText(dos::FileSystem& fs, int handle, const std::string& name) {
  std::string buffer(kTypeBuffer, '\0');
  for (;;) {
    const long n = fs.readBytes(handle, buffer.data(), buffer.size());
    // A failed read is refused here and then leaves by the next line's break; what earlier reads
    // wrote stays on the output.
    if (n < 0) refuse(message::readError, failure::pathFileAccessError, name);
    if (n <= 0) break;
    const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
    // Without a 0x1A, stop is npos and substr gives the whole piece; with "AB", 0x1A, "CD" only
    // "AB" is written and the loop ends, even if more could be read.
    const std::size_t stop = got.find('\x1a');
    writeOut(got.substr(0, stop));
    if (stop != std::string_view::npos) break;
  }
}

}  // namespace

void Interpreter::typeFile(const CommandLine& command) {
  if (!oneArgument(command)) return;
  const std::string& name = command.arguments[0];
  // Devices come before qualify, so "C:\FBB\NUL" is read as the device and is not looked up as a
  // file.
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
  // The order matters: host is looked at only once resolveHostName has succeeded.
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
  // The condition also does the work: createDirectory stands last, so it runs only when the checks
  // before it have passed.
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
  // Rebuilds the path without drive or leading backslash, the form currentDirectory is compared
  // in: FBB and STATS give "FBB\STATS".
  std::string directory;
  for (const std::string& c : q.components()) {
    if (!directory.empty()) directory += '\\';
    directory += dos::componentDosName(c);
  }
  // The named drive's own directory counts, even when another drive is current.
  if (directory == drives_.currentDirectory(q.drive)) {
    refuse(std::string(message::removingCurrent) + q.drive + ":\\" + directory, failure::pathFileAccessError);
    return;
  }
  // Nothing above looks at whether the directory is empty; a refusal by the file system ends in
  // this message.
  if (fs_.removeDirectory(host.path) < 0) refuse(message::cannotRemoveDirectory, failure::pathFileAccessError, q.text);
}


}  // namespace corvelan::shell
