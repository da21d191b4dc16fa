// The one table that turns a refusal of the host file system into the
// failure the run reports.
#pragma once

#include <string>

namespace corvelan::dos {

enum class HostOperation {
  openForReading,
  openForWriting,  // includes creating the file
  read,
  writeOut,        // a write-out of a channel buffer (a short write is passed as -ENOSPC)
  close,
  deleteFile,
  findFiles,
  openPath,        // the directories on the way to a file being opened (resolveHostName)
};

// The failure number for `error` (a positive errno value) met during `op`.
[[nodiscard]] int failureForHostError(HostOperation op, int error);

// The refusal in words for the sysop: the host's text, but "not a regular
// file" for the refusal of a FIFO, socket or device to be read or written.
std::string hostErrorText(int error);

// Throws RunError with failureForHostError(op, error).
[[noreturn]] void raiseHostFailure(HostOperation op, int error);

}  // namespace corvelan::dos
