#include "dos/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>

namespace corvelan::dos {

namespace {

// Runs a host call again while a signal interrupts it.
template <typename Call>
auto retried(Call call) {
  for (;;) {
    auto r = call();
    if (r >= 0 || errno != EINTR) return r;
  }
}

int refusal() { return -errno; }

HostEntry::Type typeOf(mode_t mode) {
  if (S_ISREG(mode)) return HostEntry::Type::regular;
  if (S_ISDIR(mode)) return HostEntry::Type::directory;
  return HostEntry::Type::other;
}

EntryStatus statusOf(const struct stat& st) {
  EntryStatus status;
  status.type = typeOf(st.st_mode);
  status.mode = st.st_mode & 07777;
  status.device = st.st_dev;
  status.inode = st.st_ino;
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.modified = st.st_mtime;
  return status;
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
int visitHostDirectory(const std::string& hostPath, EntryVisitor& visitor) {
  const int fd = retried([&] { return ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return refusal();
  HostEntry e;
  return readEntries(fd, [&](int directory, const dirent& d, std::string_view name) {
    if (!visitor.wants(name)) return;
    e.name.assign(name);
    if (d.d_type == DT_REG) {
      e.type = HostEntry::Type::regular;
    } else if (d.d_type == DT_DIR) {
      e.type = HostEntry::Type::directory;
    } else if (d.d_type == DT_LNK || d.d_type == DT_UNKNOWN) {
      // Links are followed; one that leads nowhere is no file.
      struct stat st;
      e.type = fstatat(directory, d.d_name, &st, 0) == 0 ? typeOf(st.st_mode) : HostEntry::Type::other;
    } else {
      e.type = HostEntry::Type::other;
    }
    visitor.visit(e);
  });
}

// Directory listings kept from one listing to the next, for a program that
// looks names up in the same directories again and again (a message file a
// partner, each open visiting the stats directory). The kernel tells every
// change of a kept directory (inotify): an entry made, removed or renamed is
// put into the kept listing or taken out of it, whoever made the change; a
// directory that was moved or removed, or a lost event, and the listing is
// read again. An entry's type is looked up the first time a visit wants it,
// and a link's anew each time, as what it leads to may change anywhere. A
// listing so kept has the entries a new one would have, not in readdir's
// order: for lookups by name, not for showing.
class ListingCache {
 public:
  ListingCache() : notify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~ListingCache() {
    forgetAll();
    if (notify_ >= 0) ::close(notify_);
  }
  ListingCache(const ListingCache&) = delete;
  ListingCache& operator=(const ListingCache&) = delete;

  // From here on, every listing is read anew. The kernel's notices are let
  // go now, while the program goes on: it lets go of them in the
  // background, where closing the notice queue with its watches still on
  // waits for that (some 15 ms at the program's exit).
  void release() {
    forgetAll();
    released_ = true;
  }

  int visit(const std::string& path, EntryVisitor& visitor) {
    if (notify_ < 0 || released_) return visitHostDirectory(path, visitor);
    takeEvents();
    struct stat st;
    if (::stat(path.c_str(), &st) < 0) return refusal();
    const Key key{st.st_dev, st.st_ino};
    auto it = kept_.find(key);
    if (it == kept_.end()) {
      const int r = keep(path, key);
      if (r < 0) return r;
      // Changes made while it was read are in the queue now.
      takeEvents();
      it = kept_.find(key);
      if (it == kept_.end()) return visitHostDirectory(path, visitor);
    }
    Kept& kept = it->second;
    // The names that start with the prefix lie together, from the first not
    // before its upper-case form.
    const std::string_view prefix = visitor.namePrefix();
    std::string first(prefix);
    for (char& c : first) c = folded(c);
    for (auto at = kept.entries.lower_bound(first); at != kept.entries.end(); ++at) {
      if (!startsFolded(at->first, first)) break;
      Entry& e = at->second;
      if (!visitor.wants(e.host.name)) continue;
      if (e.look != Look::known && !lookUp(kept.directory, e)) continue;
      visitor.visit(e.host);
    }
    return 0;
  }

 private:
  struct Key {
    dev_t device;
    ino_t inode;
    bool operator==(const Key&) const = default;
    bool operator<(const Key& other) const {
      return device != other.device ? device < other.device : inode < other.inode;
    }
  };
  // How an entry's type is had: known until the entry changes, looked up
  // anew each time (a link), or not looked up yet.
  enum class Look : unsigned char { known, link, unknown };
  struct Entry {
    HostEntry host;
    Look look = Look::unknown;
  };
  static char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
  static bool startsFolded(std::string_view name, std::string_view foldedPrefix) {
    if (name.size() < foldedPrefix.size()) return false;
    for (std::size_t i = 0; i < foldedPrefix.size(); ++i) {
      if (folded(name[i]) != foldedPrefix[i]) return false;
    }
    return true;
  }
  // Names in the order of their upper-case forms, then of their bytes: the
  // names that start with one text (case aside) lie together.
  struct FoldedOrder {
    bool operator()(const std::string& a, const std::string& b) const {
      const std::size_t n = std::min(a.size(), b.size());
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(folded(a[i]));
        const unsigned char y = static_cast<unsigned char>(folded(b[i]));
        if (x != y) return x < y;
      }
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    }
  };
  struct Kept {
    int directory = -1;  // the directory itself, whatever its path becomes
    int watch = -1;
    std::map<std::string, Entry, FoldedOrder> entries;  // by name
  };

  // Reads the directory into a new kept listing: 0, 1 when it is not to be
  // kept (nothing kept then), or -errno.
  int keep(const std::string& path, const Key& key) {
    Kept kept;
    kept.directory = retried([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (kept.directory < 0) return refusal();
    kept.watch = inotify_add_watch(notify_, path.c_str(),
                                   IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                       IN_MOVE_SELF | IN_ONLYDIR);
    struct stat opened;
    const bool same = fstat(kept.directory, &opened) == 0 && Key{opened.st_dev, opened.st_ino} == key;
    int r = 1;
    // Not to be kept: no watch to be had, it changed meanwhile, or a file
    // system whose changes made elsewhere (another NFS client, say) the
    // kernel does not tell.
    if (kept.watch >= 0 && same && tellsEveryChange(kept.directory)) r = readKept(kept);
    if (r != 0) {
      if (kept.watch >= 0) inotify_rm_watch(notify_, kept.watch);
      ::close(kept.directory);
      return r;
    }
    kept_.emplace(key, std::move(kept));
    return 0;
  }

  // The entries of the kept directory as readdir gives them, a type looked
  // up only where readdir tells none.
  static int readKept(Kept& kept) {
    const int fd = ::fcntl(kept.directory, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return refusal();
    return readEntries(fd, [&](int, const dirent& d, std::string_view name) {
      Entry& e = add(kept, name);
      switch (d.d_type) {
        case DT_REG:
        case DT_DIR:
          e.host.type = d.d_type == DT_REG ? HostEntry::Type::regular : HostEntry::Type::directory;
          e.look = Look::known;
          break;
        case DT_LNK:
          e.look = Look::link;
          break;
        case DT_UNKNOWN:
          break;
        default:
          e.look = Look::known;  // a FIFO, socket or device
      }
    });
  }

  // True for the local file systems whose every change the kernel sees.
  static bool tellsEveryChange(int directory) {
    struct statfs fs;
    if (fstatfs(directory, &fs) < 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
      case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 alike
      case TMPFS_MAGIC:
      case XFS_SUPER_MAGIC:
      case BTRFS_SUPER_MAGIC:
      case F2FS_SUPER_MAGIC:
        return true;
      default:
        return false;
    }
  }

  // Gives the entry the type a listing would show now; false when it is
  // gone already (the event that says so is on its way).
  static bool lookUp(int directory, Entry& e) {
    struct stat st;
    if (e.look == Look::unknown) {
      if (fstatat(directory, e.host.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) < 0) {
        if (errno == ENOENT) return false;
        e.host.type = HostEntry::Type::other;
        return true;
      }
      if (!S_ISLNK(st.st_mode)) {
        e.host.type = typeOf(st.st_mode);
        e.look = Look::known;
        return true;
      }
      e.look = Look::link;
    }
    // Links are followed; one that leads nowhere is no file.
    e.host.type = fstatat(directory, e.host.name.c_str(), &st, 0) == 0 ? typeOf(st.st_mode) : HostEntry::Type::other;
    return true;
  }

  // A new entry of the listing, its type not looked up yet.
  static Entry& add(Kept& kept, std::string_view name) {
    std::string key(name);
    Entry e{HostEntry{key, HostEntry::Type::other}, Look::unknown};
    return kept.entries.insert_or_assign(std::move(key), std::move(e)).first->second;
  }

  void forget(std::map<Key, Kept>::iterator it) {
    inotify_rm_watch(notify_, it->second.watch);
    ::close(it->second.directory);
    kept_.erase(it);
  }

  void forgetAll() {
    while (!kept_.empty()) forget(kept_.begin());
  }

  // Applies every change the kernel has told of.
  void takeEvents() {
    alignas(inotify_event) char buffer[16384];
    // A read gives every event that fits: one that leaves room for the
    // largest event emptied the queue.
    constexpr ssize_t kFull = sizeof buffer - (sizeof(inotify_event) + NAME_MAX + 1);
    for (;;) {
      const ssize_t n = ::read(notify_, buffer, sizeof buffer);
      if (n <= 0) return;  // EAGAIN: nothing more
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        take(*event);
      }
      if (n <= kFull) return;
    }
  }

  void take(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      forgetAll();
      return;
    }
    auto it = kept_.begin();
    while (it != kept_.end() && it->second.watch != event.wd) ++it;
    if (it == kept_.end()) return;
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
      forget(it);
      return;
    }
    Kept& kept = it->second;
    const std::string name(event.name);
    kept.entries.erase(name);
    if (!(event.mask & (IN_CREATE | IN_MOVED_TO))) return;
    Entry& e = add(kept, name);
    if (event.mask & IN_ISDIR) {
      e.host.type = HostEntry::Type::directory;
      e.look = Look::known;
    }
  }

  int notify_;
  bool released_ = false;
  std::map<Key, Kept> kept_;
};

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

  int replaceFile(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) < 0 ? refusal() : 0;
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
