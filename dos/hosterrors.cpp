#include "dos/hosterrors.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/cause.h"
#include "base/failure.h"
#include "dos/filesystem.h"

namespace corvelan::dos {

namespace {

// How a host refusal is reported, by operation. "-" is the operation's own
// answer for a refusal it does not name (the last row).
//
//   refusal             open for  open for  read  write-  close  delete  find   path to
//                       reading   writing         out            a file  files  a file
//   ENOENT                53        76       -     -       -      53      53     76
//   ENOTDIR               76        76       -     -       -      53      53     76
//   EACCES, EPERM         75        75       75    75      -      75      75     75
//   EROFS                 70        70       -     70      70     70      -      70
//   EISDIR                75        75       75    75      -      75      -      75
//   EMFILE, ENFILE        67        67       -     -       -      67      67     67
//   ENOSPC, EDQUOT, EFBIG -         67       -     61      61     -       -      -
//     (a short write is passed as ENOSPC)
//   EIO                   57        57       57    57      57     57      57     57
//   EAGAIN, EWOULDBLOCK,  70        70       70    70      70     70      70     70
//     EBUSY, ETXTBSY (a sharing or lock violation)
//   ENXIO, ENODEV         68        68       68    68      68     68      68     68
//   ENAMETOOLONG          76        76       -     -       -      53      53     76
//   ELOOP                 76        75       -     -       -      53      53     76
//     (open for writing: a link at the file's own name, never written through)
//   EMEDIUMTYPE           75        75       75    75      -      75      -      75
//     (kNotARegularFile: a FIFO, a socket or a device where a file is meant)
//   EINVAL                64        64       -     -       -      -       -      64
//     (a name part of nothing but blanks)
//   ENOMEM                7         7        7     7       7      7       7      7
//   any other             53        67       75    75      57     53      53     76
//
//   53 File not found, 57 Device I/O error, 61 Disk full, 64 Bad file name,
//   67 Too many files, 68 Device unavailable, 70 Permission denied,
//   75 Path/File access error, 76 Path not found, 7 Out of memory.
//
// Open for writing covers creating the file: no room in the directory is
// "Too many files". A write-protected (read-only) file system is "Permission
// denied" for every operation that writes, deleting included, as the disk
// system reports a write-protected disk. A directory where a file is meant
// is refused as access to it. Close can meet the delayed write errors of a
// network file system.

constexpr int kOperations = 8;
constexpr std::uint8_t kOwn = 0;  // the operation's answer for any other refusal

struct Row {
  int errors[4];  // the refusals of the row, 0 after the last
  std::uint8_t failure[kOperations];
};

namespace f = failure;

// The columns in the order of HostOperation, as in the table above.
constexpr Row kRows[] = {
    {{ENOENT}, {f::fileNotFound, f::pathNotFound, kOwn, kOwn, kOwn, f::fileNotFound, f::fileNotFound, f::pathNotFound}},
    {{ENOTDIR},
     {f::pathNotFound, f::pathNotFound, kOwn, kOwn, kOwn, f::fileNotFound, f::fileNotFound, f::pathNotFound}},
    {{EACCES, EPERM},
     {f::pathFileAccessError, f::pathFileAccessError, f::pathFileAccessError, f::pathFileAccessError, kOwn,
      f::pathFileAccessError, f::pathFileAccessError, f::pathFileAccessError}},
    {{EROFS},
     {f::permissionDenied, f::permissionDenied, kOwn, f::permissionDenied, f::permissionDenied, f::permissionDenied,
      kOwn, f::permissionDenied}},
    {{EISDIR},
     {f::pathFileAccessError, f::pathFileAccessError, f::pathFileAccessError, f::pathFileAccessError, kOwn,
      f::pathFileAccessError, kOwn, f::pathFileAccessError}},
    {{EMFILE, ENFILE},
     {f::tooManyFiles, f::tooManyFiles, kOwn, kOwn, kOwn, f::tooManyFiles, f::tooManyFiles, f::tooManyFiles}},
    {{ENOSPC, EDQUOT, EFBIG}, {kOwn, f::tooManyFiles, kOwn, f::diskFull, f::diskFull, kOwn, kOwn, kOwn}},
    {{EIO}, {f::deviceIoError, f::deviceIoError, f::deviceIoError, f::deviceIoError, f::deviceIoError,
             f::deviceIoError, f::deviceIoError, f::deviceIoError}},
    {{EAGAIN, EWOULDBLOCK, EBUSY, ETXTBSY},
     {f::permissionDenied, f::permissionDenied, f::permissionDenied, f::permissionDenied, f::permissionDenied,
      f::permissionDenied, f::permissionDenied, f::permissionDenied}},
    {{ENXIO, ENODEV},
     {f::deviceUnavailable, f::deviceUnavailable, f::deviceUnavailable, f::deviceUnavailable, f::deviceUnavailable,
      f::deviceUnavailable, f::deviceUnavailable, f::deviceUnavailable}},
    {{ENAMETOOLONG},
     {f::pathNotFound, f::pathNotFound, kOwn, kOwn, kOwn, f::fileNotFound, f::fileNotFound, f::pathNotFound}},
    {{ELOOP},
     {f::pathNotFound, f::pathFileAccessError, kOwn, kOwn, kOwn, f::fileNotFound, f::fileNotFound, f::pathNotFound}},
    {{kNotARegularFile},
     {f::pathFileAccessError, f::pathFileAccessError, f::pathFileAccessError, f::pathFileAccessError, kOwn,
      f::pathFileAccessError, kOwn, f::pathFileAccessError}},
    {{EINVAL}, {f::badFileName, f::badFileName, kOwn, kOwn, kOwn, kOwn, kOwn, f::badFileName}},
    {{ENOMEM}, {f::outOfMemory, f::outOfMemory, f::outOfMemory, f::outOfMemory, f::outOfMemory, f::outOfMemory,
                f::outOfMemory, f::outOfMemory}},
};

// Any other refusal, by operation.
constexpr std::uint8_t kOwnAnswer[kOperations] = {
    f::fileNotFound,         // openForReading
    f::tooManyFiles,         // openForWriting
    f::pathFileAccessError,  // read
    f::pathFileAccessError,  // writeOut
    f::deviceIoError,        // close
    f::fileNotFound,         // deleteFile
    f::fileNotFound,         // findFiles
    f::pathNotFound,         // openPath
};

static_assert(static_cast<int>(HostOperation::openPath) == kOperations - 1);

}  // namespace

int failureForHostError(HostOperation op, int error) {
  const auto column = static_cast<std::size_t>(op);
  for (const Row& row : kRows) {
    for (int e : row.errors) {
      if (e == 0) break;
      if (e == error) return row.failure[column] != kOwn ? row.failure[column] : kOwnAnswer[column];
    }
  }
  return kOwnAnswer[column];
}

void raiseHostFailure(HostOperation op, int error) {
  noteHostError(error);
  raiseFailure(failureForHostError(op, error));
}

std::string hostErrorText(int error) {
  if (error == kNotARegularFile) return "not a regular file (a FIFO, socket or device)";
  return std::strerror(error);
}

}  // namespace corvelan::dos
