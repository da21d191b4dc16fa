/*
 * Points standard input and output at files or devices for one command and puts them back when the
 * object goes. Names are opened first, then swapped in with dup2 while a copy of the old
 * descriptor is kept in one slot per target. The destructor uses those slots, so the object must
 * live until the command has finished.
 */
#include "shell/redirection.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/failure.h"
#include "dos/hosterrors.h"
#include "dos/hostnames.h"
#include "shell/console.h"
#include "shell/filenames.h"

namespace corvelan::shell {

namespace {

// Opens the host file a redirection names; -1 after the message.
int openNamed(dos::FileSystem& fs, const dos::Drives& drives, Devices& devices, const std::string& name, bool output,
              bool append) {
  // Devices are tried before the file system, so a device name never reaches the path lookup.
  if (const std::string device = deviceOf(name); !device.empty()) {
    const int fd = devices.open(device, output);
    if (fd >= 0) return fd;
    refuse(message::cannotCreate, dos::failureForHostError(dos::HostOperation::openForWriting, -fd), name);
    return -1;
  }
  dos::QualifiedName q;
  if (!qualifyOrSay(name, drives, q, message::invalidName)) return -1;
  dos::HostName host;
  if (q.hasWildcard || name.empty()) {
    refuse(message::invalidName, failure::badFileName, name);
    return -1;
  }
  if (dos::resolveHostName(fs, drives, q, host) < 0) {
    refuse(message::pathNotFound, failure::pathNotFound, name);
    return -1;
  }
  if (!output && !host.exists) {
    refuse(message::fileNotFound, failure::fileNotFound, name);
    return -1;
  }
  const int fd = output ? fs.openForOutput(host.path, append) : fs.openForReading(host.path);
  if (fd >= 0) return fd;
  const dos::HostOperation op = output ? dos::HostOperation::openForWriting : dos::HostOperation::openForReading;
  refuse(output ? message::cannotCreate : message::accessDenied, dos::failureForHostError(op, -fd), name);
  return -1;
}

}  // namespace

bool Redirection::replace(dos::FileSystem& fs, int target, int fd, int& saved) {
  // The copy gets descriptor 10 or above, clear of the standard ones, and closes on exec so that a
  // started program does not inherit it.
  saved = fcntl(target, F_DUPFD_CLOEXEC, 10);
  // kWasClosed differs from the -1 of a target never replaced: restore closes the target for the
  // one and leaves it alone for the other.
  if (saved < 0) saved = kWasClosed;
  const bool ok = dup2(fd, target) >= 0;
  fs.closeFile(fd);
  return ok;
}

bool Redirection::take(dos::FileSystem& fs, int target, int handle) {
  return replace(fs, target, handle, target == 0 ? savedInput_ : savedOutput_);
}

// When the output fails after the input was replaced, the input stays replaced until the
// destructor runs.
bool Redirection::apply(dos::FileSystem& fs, const dos::Drives& drives, Devices& devices, const CommandLine& command) {
  if (!command.input.empty()) {
    const int fd = openNamed(fs, drives, devices, command.input, false, false);
    if (fd < 0 || !replace(fs, 0, fd, savedInput_)) return false;
  }
  if (!command.output.empty()) {
    const int fd = openNamed(fs, drives, devices, command.output, true, command.append);
    if (fd < 0 || !replace(fs, 1, fd, savedOutput_)) return false;
  }
  return true;
}

void Redirection::restore(int target, int saved) {
  if (saved == kWasClosed) {
    ::close(target);
  } else if (saved >= 0) {
    dup2(saved, target);
    ::close(saved);
  }
}

Redirection::~Redirection() {
  restore(0, savedInput_);
  restore(1, savedOutput_);
}

}  // namespace corvelan::shell
