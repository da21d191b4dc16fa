// The POSIX calls that the host file system and its kept listings share: a
// call made again when a signal interrupts it, a refusal as -errno, an
// entry's type from its mode, and the entries of a host directory as
// readdir gives them.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "dos/filesystem.h"

namespace corvelan::dos::host {

// Runs a host call again while a signal interrupts it.
template <typename Call>
auto retried(Call call) {
  for (;;) {
    auto r = call();
    if (r >= 0 || errno != EINTR) return r;
  }
}

inline int refusal() { return -errno; }

inline HostEntry::Type typeOf(mode_t mode) {
  if (S_ISREG(mode)) return HostEntry::Type::regular;
  if (S_ISDIR(mode)) return HostEntry::Type::directory;
  return HostEntry::Type::other;
}

// Calls `each` with every entry readdir gives of the directory open on
// `fd` ("." and ".." left out), and closes `fd`: 0 or -errno.
template <typename Each>
int readEntries(int fd, Each each) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return -error;
  }
  for (;;) {
    errno = 0;
    const dirent* d = readdir(dir);
    if (d == nullptr) break;
    const std::string_view name(d->d_name);
    if (name != "." && name != "..") each(dirfd(dir), *d, name);
  }
  const int error = errno;
  closedir(dir);
  return error != 0 ? -error : 0;
}

// Shows the entries of a directory to the visitor as readdir gives them.
[[nodiscard]] int visitHostDirectory(const std::string& hostPath, EntryVisitor& visitor);

// The host calls a rename by a new link makes; a test gives others to make
// one of them fail.
struct LinkCalls {
  int (*link)(const char* from, const char* to) = ::link;
  int (*unlink)(const char* path) = ::unlink;
};

// Gives the file `from` the name `to` where the host has no rename that
// refuses an existing name: a new link, which fails on an existing name
// whatever made it meanwhile, then the old name removed. When the removal
// fails, the new link is removed again, and the file keeps only its old
// name. 0 or -errno.
[[nodiscard]] int renameByLink(const std::string& from, const std::string& to, const LinkCalls& calls = {});

}  // namespace corvelan::dos::host
