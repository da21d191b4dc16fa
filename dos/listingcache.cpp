/*
 * Answers directory visits from listings held in memory, updated through one inotify queue. visit
 * drains the queue before it searches, so that pending changes reach the listings first; a
 * directory not held yet is read by keep and readKept, and the queue is drained once more. Without
 * a queue, after release, or where keep declines, the visit goes to visitHostDirectory instead.
 */
#include "dos/listingcache.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "base/text.h"
#include "dos/hostcalls.h"

namespace corvelan::dos {

using host::readEntries;
using host::refusal;
using host::retried;
using host::typeOf;
using host::visitHostDirectory;

namespace {

// foldedPrefix must be in upper case already, as only name is folded here; an empty prefix fits
// every name.
bool startsFolded(std::string_view name, std::string_view foldedPrefix) {
  if (name.size() < foldedPrefix.size()) return false;
  for (std::size_t i = 0; i < foldedPrefix.size(); ++i) {
    if (upperCase(name[i]) != foldedPrefix[i]) return false;
  }
  return true;
}

// True for the local file systems whose every change the kernel sees.
bool tellsEveryChange(int directory) {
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

}  // namespace

// Names that differ in case alone stay separate entries: "LOG" and "log" tie on folded text and
// length, so the bytes decide and "LOG" comes first. Folded bytes compare as unsigned, which puts
// those from 0x80 up after ASCII.
bool ListingCache::FoldedOrder::operator()(const std::string& a, const std::string& b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(upperCase(a[i]));
    const unsigned char y = static_cast<unsigned char>(upperCase(b[i]));
    if (x != y) return x < y;
  }
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

ListingCache::ListingCache() : notify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

ListingCache::~ListingCache() {
  forgetAll();
  if (notify_ >= 0) ::close(notify_);
}

void ListingCache::release() {
  forgetAll();
  released_ = true;
}

int ListingCache::visit(const std::string& path, EntryVisitor& visitor) {
  if (notify_ < 0 || released_) return visitHostDirectory(path, visitor);
  takeEvents();
  struct stat st;
  if (::stat(path.c_str(), &st) < 0) return refusal();
  // Identity, not the path, is the key: a directory reached directly and through a symbolic link
  // has one listing.
  const Key key{st.st_dev, st.st_ino};
  auto it = kept_.find(key);
  if (it == kept_.end()) {
    const int r = keep(path, key);
    if (r < 0) return r;
    // Changes made while it was read are in the queue now.
    takeEvents();
    it = kept_.find(key);
    // No listing here means that keep returned 1, or that an event just taken dropped the new one,
    // as when the directory was moved while it was read.
    if (it == kept_.end()) return visitHostDirectory(path, visitor);
  }
  Kept& kept = it->second;
  // The names that start with the prefix lie together, from the first not
  // before its upper-case form.
  const std::string_view prefix = visitor.namePrefix();
  std::string first(prefix);
  for (char& c : first) c = upperCase(c);
  // For the prefix "fbb" the scan starts at the first name not before "FBB", passes "fbblog.001"
  // and stops at a name such as "FBC".
  for (auto at = kept.entries.lower_bound(first); at != kept.entries.end(); ++at) {
    if (!startsFolded(at->first, first)) break;
    Entry& e = at->second;
    if (!visitor.wants(e.host.name)) continue;
    if (e.look != Look::known && !lookUp(kept.directory, e)) continue;
    visitor.visit(e.host);
  }
  return 0;
}

int ListingCache::keep(const std::string& path, const Key& key) {
  Kept kept;
  kept.directory = retried([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (kept.directory < 0) return refusal();
  // The watch is set before the entries are read, so a change made during the reading is queued
  // and applied afterwards; set later, it could be missed.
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
  // Kept has no destructor: from here the descriptor and the watch belong to the map's entry, and
  // forget gives them back.
  kept_.emplace(key, std::move(kept));
  return 0;
}

int ListingCache::readKept(Kept& kept) {
  // readEntries gets a duplicate, as lookUp needs kept.directory for its fstatat calls later.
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

bool ListingCache::lookUp(int directory, Entry& e) {
  struct stat st;
  if (e.look == Look::unknown) {
    if (fstatat(directory, e.host.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) < 0) {
      // Any other error shows the entry as Type::other but leaves its look unknown, so the next
      // visit that wants it asks again.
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

ListingCache::Entry& ListingCache::add(Kept& kept, std::string_view name) {
  std::string key(name);
  Entry e{HostEntry{key, HostEntry::Type::other}, Look::unknown};
  // A name already present gets the fresh entry in place of its old one, so no outdated type
  // survives.
  return kept.entries.insert_or_assign(std::move(key), std::move(e)).first->second;
}

void ListingCache::forget(std::map<Key, Kept>::iterator it) {
  inotify_rm_watch(notify_, it->second.watch);
  ::close(it->second.directory);
  kept_.erase(it);
}

void ListingCache::forgetAll() {
  while (!kept_.empty()) forget(kept_.begin());
}

void ListingCache::takeEvents() {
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
    // With a 16-byte event header, kFull is 16384 - (16 + 255 + 1) = 16112. A read of 16200 bytes
    // may have left an event that did not fit, so the loop reads again.
    if (n <= kFull) return;
  }
}

void ListingCache::take(const inotify_event& event) {
  // Events were lost and nothing tells for which directory, so all listings go.
  if (event.mask & IN_Q_OVERFLOW) {
    forgetAll();
    return;
  }
  auto it = kept_.begin();
  while (it != kept_.end() && it->second.watch != event.wd) ++it;
  if (it == kept_.end()) return;
  // The kernel sends IN_IGNORED and IN_UNMOUNT without being asked; the watch is gone by then or
  // about to go, and the listing would get no more news.
  if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
    forget(it);
    return;
  }
  Kept& kept = it->second;
  const std::string name(event.name);
  // A rename from A.TMP to A.PMI within the directory comes as two events: IN_MOVED_FROM erases
  // the first name, IN_MOVED_TO adds the second with its type still to be looked up.
  kept.entries.erase(name);
  if (!(event.mask & (IN_CREATE | IN_MOVED_TO))) return;
  Entry& e = add(kept, name);
  if (event.mask & IN_ISDIR) {
    e.host.type = HostEntry::Type::directory;
    e.look = Look::known;
  }
}

}  // namespace corvelan::dos
