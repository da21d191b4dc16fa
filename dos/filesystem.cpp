#include "dos/filesystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "dos/hostcalls.h"
#include "dos/listingcache.h"

namespace corvelan::dos {

namespace {

using host::refusal;
using host::retried;
using host::typeOf;
using host::visitHostDirectory;

EntryStatus statusOf(const struct stat& st) {
  EntryStatus status;
  status.type = typeOf(st.st_mode);
  status.mode = st.st_mode & 07777;
  status.device = st.st_dev;
  status.inode = st.st_ino;
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.modified = st.st_mtime;
  status.owner = st.st_uid;
  status.group = st.st_gid;
  status.kind = S_ISDIR(st.st_mode)    ? "a directory"
                : S_ISFIFO(st.st_mode) ? "a FIFO"
                : S_ISSOCK(st.st_mode) ? "a socket"
                : S_ISCHR(st.st_mode)  ? "a character device"
                : S_ISBLK(st.st_mode)  ? "a block device"
                : S_ISREG(st.st_mode)  ? "a regular file"
                                       : "no regular file";
  return status;
}

class HostFileSystem final : public FileSystem {
 public:
  explicit HostFileSystem(bool keepListings = false) {
    if (keepListings) listings_ = std::make_unique<ListingCache>();
  }

  int openForReading(const std::string& hostPath) override { return openRegular(hostPath, O_RDONLY, 0); }

  int openForWriting(const std::string& hostPath) override {
    return openRegular(hostPath, O_WRONLY | O_NOFOLLOW, 0);
  }

  int createFile(const std::string& hostPath) override {
    const int fd = openRegular(hostPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
    return fd < 0 ? fd : closeFile(fd);
  }

  int openForOutput(const std::string& hostPath, bool append) override {
    return openRegular(hostPath, O_WRONLY | O_CREAT | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC), 0666);
  }

  int createTemporary(std::string& pathTemplate, std::uint32_t mode) override {
    const std::string pattern = pathTemplate;
    for (;;) {
      pathTemplate = pattern;
      const int fd = retried([&] { return ::mkostemp(pathTemplate.data(), O_CLOEXEC); });
      if (fd < 0) return refusal();
      // Locked before anything is written. One that removes left-behind
      // temporaries may have taken this one between its creation and the
      // lock: then the name no longer leads to it, and another is made. On
      // a file system without locks nobody can take it for a left one.
      struct stat mine, named;
      const bool locked = retried([&] { return ::flock(fd, LOCK_EX); }) == 0;
      if (locked && fstat(fd, &mine) == 0 &&
          (::lstat(pathTemplate.c_str(), &named) < 0 || named.st_ino != mine.st_ino || named.st_dev != mine.st_dev)) {
        ::close(fd);
        continue;
      }
      if (mode == kNewFileMode) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
      }
      ::fchmod(fd, static_cast<mode_t>(mode & 07777));
      return fd;
    }
  }

  int createNew(const std::string& hostPath) override {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    const int fd = retried([&] { return ::open(hostPath.c_str(), flags, 0644); });
    if (fd < 0) return refusal();
    return closeFile(fd);
  }

  int lockExclusive(const std::string& hostPath) override {
    const int fd = retried([&] { return ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) return refusal();
    if (retried([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) < 0) {
      const int error = errno;
      ::close(fd);
      return -error;
    }
    return fd;
  }

  int syncFile(int handle) override { return retried([&] { return ::fsync(handle); }) < 0 ? refusal() : 0; }

  int syncDirectory(const std::string& hostPath) override {
    const int fd = retried([&] { return ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return refusal();
    const int synced = retried([&] { return ::fsync(fd); }) < 0 ? refusal() : 0;
    ::close(fd);
    // Some file systems cannot sync a directory; their entries are as safe as they get.
    return synced == -EINVAL ? 0 : synced;
  }

  int isSymbolicLink(const std::string& hostPath) override {
    struct stat st;
    if (::lstat(hostPath.c_str(), &st) < 0) return refusal();
    return S_ISLNK(st.st_mode) ? 1 : 0;
  }

  int openNullDevice(bool forOutput) override {
    const int fd = retried([&] { return ::open("/dev/null", (forOutput ? O_WRONLY : O_RDONLY) | O_CLOEXEC); });
    return fd < 0 ? refusal() : fd;
  }

  long copyBytes(int from, int to, std::size_t count) override {
    const ssize_t n = retried([&] { return ::copy_file_range(from, nullptr, to, nullptr, count, 0); });
    return n < 0 ? refusal() : static_cast<long>(n);
  }

  // A read or a close is one system call on the handle alone.
  bool readsOnAnyThread() const override { return true; }

  long readBytes(int handle, char* buffer, std::size_t count) override {
    const ssize_t n = retried([&] { return ::read(handle, buffer, count); });
    return n < 0 ? refusal() : static_cast<long>(n);
  }

  long writeBytes(int handle, const char* bytes, std::size_t count) override {
    const ssize_t n = retried([&] { return ::write(handle, bytes, count); });
    return n < 0 ? refusal() : static_cast<long>(n);
  }

  int cutToZero(int handle) override {
    // An empty file is left as it is: cutting it changes nothing, but on
    // ext4 a cut to length 0 marks the file to be written out to the disk
    // at its close, which makes writing a thousand message files and their
    // later deletion several times slower.
    struct stat st;
    const bool empty = ::fstat(handle, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
    if (!empty && retried([&] { return ::ftruncate(handle, 0); }) < 0) return refusal();
    return ::lseek(handle, 0, SEEK_SET) < 0 ? refusal() : 0;
  }

  std::int64_t position(int handle) override { return seek(handle, 0, SEEK_CUR); }
  std::int64_t seekTo(int handle, std::int64_t offset) override { return seek(handle, offset, SEEK_SET); }
  std::int64_t seekToEnd(int handle) override { return seek(handle, 0, SEEK_END); }

  int closeFile(int handle) override {
    // The descriptor is gone after close even when it reports EINTR.
    if (::close(handle) < 0 && errno != EINTR) return refusal();
    return 0;
  }

  void stopKeepingListings() override {
    if (listings_) listings_->release();
  }

  int visitDirectory(const std::string& hostPath, EntryVisitor& visitor) override {
    if (listings_) return listings_->visit(hostPath, visitor);
    return visitHostDirectory(hostPath, visitor);
  }

  int entryType(const std::string& hostPath, HostEntry::Type& type) override {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) < 0) return refusal();
    type = typeOf(st.st_mode);
    return 0;
  }

  int entryStatus(const std::string& hostPath, EntryStatus& status) override {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) < 0) return refusal();
    status = statusOf(st);
    return 0;
  }

  int checkWritable(const std::string& hostPath) override {
    return ::access(hostPath.c_str(), W_OK | X_OK) < 0 ? refusal() : 0;
  }

  int checkExecutable(const std::string& hostPath) override {
    return ::access(hostPath.c_str(), X_OK) < 0 ? refusal() : 0;
  }

  int resolvePath(const std::string& hostPath, std::string& resolved) override {
    const std::unique_ptr<char, void (*)(void*)> real(::realpath(hostPath.c_str(), nullptr), std::free);
    if (real == nullptr) return refusal();
    resolved = real.get();
    return 0;
  }

  int openFileStatus(int handle, EntryStatus& status) override {
    struct stat st;
    if (::fstat(handle, &st) < 0) return refusal();
    status = statusOf(st);
    return 0;
  }

  int createSymbolicLink(const std::string& target, const std::string& hostPath) override {
    return ::symlink(target.c_str(), hostPath.c_str()) < 0 ? refusal() : 0;
  }

  int readSymbolicLink(const std::string& hostPath, std::string& target) override {
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink(hostPath.c_str(), buffer.data(), buffer.size());
    if (n < 0) return refusal();
    if (static_cast<std::size_t>(n) == buffer.size()) return -ENAMETOOLONG;
    target.assign(buffer.data(), static_cast<std::size_t>(n));
    return 0;
  }

  int setPermissions(const std::string& hostPath, std::uint32_t mode) override {
    return ::chmod(hostPath.c_str(), static_cast<mode_t>(mode & 07777)) < 0 ? refusal() : 0;
  }

  int removeFile(const std::string& hostPath) override {
    return ::unlink(hostPath.c_str()) < 0 ? refusal() : 0;
  }

  int createDirectory(const std::string& hostPath) override {
    return ::mkdir(hostPath.c_str(), 0777) < 0 ? refusal() : 0;
  }

  int createPrivateDirectory(const std::string& hostPath) override {
    return ::mkdir(hostPath.c_str(), 0700) < 0 ? refusal() : 0;
  }

  int removeDirectory(const std::string& hostPath) override {
    return ::rmdir(hostPath.c_str()) < 0 ? refusal() : 0;
  }

  int freeSpace(const std::string& hostPath, std::uint64_t& bytes) override {
    struct statvfs vfs;
    if (::statvfs(hostPath.c_str(), &vfs) < 0) return refusal();
    bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return 0;
  }

  int renameFile(const std::string& from, const std::string& to) override {
    // A rename never replaces an existing file; where the host cannot promise
    // that, the caller has looked first.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return refusal();
    return ::rename(from.c_str(), to.c_str()) < 0 ? refusal() : 0;
  }

  int setGroupAndMode(const std::string& hostPath, std::int64_t group, std::uint32_t mode) override {
    const int fd = retried([&] { return ::open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) return refusal();
    struct stat st;
    int result = 0;
    if (::fstat(fd, &st) < 0) {
      result = refusal();
    } else if (!S_ISREG(st.st_mode)) {
      result = -kNotARegularFile;
    } else {
      if (group >= 0 && ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(group)) < 0) result = refusal();
      if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) < 0 && result == 0) result = refusal();
    }
    ::close(fd);
    return result;
  }

  int replaceFile(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) < 0 ? refusal() : 0;
  }

  int renameNoReplace(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return refusal();
    return host::renameByLink(from, to);
  }

  int touchFile(const std::string& hostPath) override {
    const int fd = openForWriting(hostPath);
    if (fd < 0) return fd;
    const int r = ::futimens(fd, nullptr) < 0 ? refusal() : 0;
    ::close(fd);
    return r;
  }

 private:
  // Opens a file to read or write it without waiting, so that a FIFO
  // without a reader or writer cannot hold the open up; what is no regular
  // file is then refused before a byte is read or written (a FIFO or a
  // device is not truncated either: O_TRUNC does nothing to them).
  static int openRegular(const std::string& hostPath, int flags, mode_t mode) {
    const int fd = retried([&] { return ::open(hostPath.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode); });
    if (fd < 0) {
      // A socket cannot be opened at all, nor a FIFO for writing that
      // nobody reads; neither is a regular file.
      struct stat st;
      if ((errno == ENXIO || errno == EOPNOTSUPP) && ::stat(hostPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return -kNotARegularFile;
      }
      return refusal();
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
      ::close(fd);
      return S_ISDIR(st.st_mode) ? -EISDIR : -kNotARegularFile;
    }
    // Of the status flags, only those asked for are set: the open's own,
    // less O_NONBLOCK (F_SETFL leaves the access mode and the rest alone).
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
  }

  std::unique_ptr<ListingCache> listings_;

  static std::int64_t seek(int handle, std::int64_t offset, int whence) {
    const off_t r = ::lseek(handle, static_cast<off_t>(offset), whence);
    return r < 0 ? refusal() : static_cast<std::int64_t>(r);
  }
};

}  // namespace

int FileSystem::listDirectory(const std::string& hostPath, std::vector<HostEntry>& entries) {
  struct All final : EntryVisitor {
    explicit All(std::vector<HostEntry>& out) : out(out) {}
    bool wants(std::string_view) override { return true; }
    void visit(const HostEntry& entry) override { out.push_back(entry); }
    std::vector<HostEntry>& out;
  } all(entries);
  return visitDirectory(hostPath, all);
}

FileSystem& hostFileSystem() {
  static HostFileSystem fs;
  return fs;
}

FileSystem& hostFileSystemKeepingListings() {
  static HostFileSystem fs(true);
  return fs;
}

}  // namespace corvelan::dos
