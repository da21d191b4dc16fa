// The one table that turns a refusal of the host file system into the
// failure the run reports.
#pragma once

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
int failureForHostError(HostOperation op, int error);

// Throws RunError with failureForHostError(op, error).
[[noreturn]] void raiseHostFailure(HostOperation op, int error);

}  // namespace corvelan::dos
