#include "diagnostics/scratch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "base/environmentsettings.h"
#include "dos/uniquefd.h"

namespace corvelan {

namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

class Copier {
 public:
  // `measureOnly`: only adds up what a copy would hold, and stops at the
  // limits, before anything is written.
  Copier(dos::FileSystem& fs, ScratchCopy& copy, Identity scratch, bool measureOnly, std::set<Identity> leftOut)
      : fs_(fs), copy_(copy), scratch_(scratch), measureOnly_(measureOnly), leftOut_(std::move(leftOut)) {}

  // Copies directory `from` as the new directory `to`.
  bool directory(const std::string& from, const std::string& to, std::string& reason) {
    dos::EntryStatus status;
    if (const int r = fs_.entryStatus(from, status); r < 0) return refused(from, -r, reason);
    const Identity id{status.device, status.inode};
    if (id == scratch_ || leftOut_.count(id) != 0 || !onTheWay_.insert(id).second) {
      return true;  // the copy itself, a directory left out, or a loop of links
    }
    if (!measureOnly_) {
      if (const int r = fs_.createDirectory(to); r < 0) return refused(to, -r, reason);
    }
    std::vector<dos::HostEntry> entries;
    const int listed = fs_.listDirectory(from, entries);
    if (listed < 0 && listed != -EACCES) return refused(from, -listed, reason);
    for (const dos::HostEntry& e : entries) {
      if (++copy_.entries > kScratchLimitEntries) {
        reason = "the mapped drives hold more than " + std::to_string(kScratchLimitEntries) + " entries";
        return false;
      }
      const std::string source = from + "/" + e.name;
      const std::string target = to + "/" + e.name;
      if (e.type == dos::HostEntry::Type::directory) {
        if (!directory(source, target, reason)) return false;
      } else if (e.type == dos::HostEntry::Type::regular) {
        if (!file(source, target, reason)) return false;
      }
      // Anything else (a link that leads nowhere, a device, a FIFO) is not
      // copied: the run could not use it either way.
    }
    onTheWay_.erase(id);
    return true;
  }

 private:
  bool withinSize(std::string& reason) {
    if (copy_.bytes <= kScratchLimitBytes) return true;
    reason = "the mapped drives hold more than " + std::to_string(kScratchLimitBytes >> 20) + " MiB";
    return false;
  }

  bool refused(const std::string& path, int error, std::string& reason) {
    reason = path + ": " + std::strerror(error);
    return false;
  }

  bool file(const std::string& from, const std::string& to, std::string& reason) {
    dos::EntryStatus status;
    if (const int r = fs_.entryStatus(from, status); r < 0) return refused(from, -r, reason);
    const dos::UniqueFd in(fs_, fs_.openForReading(from));
    // What this user cannot read the run could not read either: it is left
    // out of the copy.
    if (in.error() == -EACCES) return true;
    if (!in) return refused(from, -in.error(), reason);
    if (measureOnly_) {
      const std::int64_t size = fs_.seekToEnd(in.get());
      if (size > 0) copy_.bytes += static_cast<std::uint64_t>(size);
      return withinSize(reason);
    }
    std::string temporary = to + ".XXXXXX";
    dos::TemporaryFile written(fs_);
    dos::UniqueFd out(fs_, fs_.createTemporary(temporary, status.mode & 07777));
    if (!out) return refused(to, -out.error(), reason);
    written.name(temporary);
    bool ok = true;
    std::string buffer(65536, '\0');
    for (;;) {
      const long got = fs_.readBytes(in.get(), buffer.data(), buffer.size());
      if (got < 0) {
        ok = refused(from, static_cast<int>(-got), reason);
        break;
      }
      if (got == 0) break;
      copy_.bytes += static_cast<std::uint64_t>(got);
      if (!withinSize(reason)) {
        ok = false;
        break;
      }
      for (long done = 0; done < got;) {
        const long put = fs_.writeBytes(out.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
        if (put <= 0) {
          ok = refused(to, put < 0 ? static_cast<int>(-put) : ENOSPC, reason);
          break;
        }
        done += put;
      }
      if (!ok) break;
    }
    if (out.close() < 0 && ok) ok = refused(to, EIO, reason);
    if (ok) {
      if (const int r = fs_.renameFile(temporary, to); r < 0) ok = refused(to, -r, reason);
    }
    if (ok) written.keep();
    return ok;
  }

  dos::FileSystem& fs_;
  ScratchCopy& copy_;
  Identity scratch_;
  bool measureOnly_;
  std::set<Identity> leftOut_;
  std::set<Identity> onTheWay_;
};

bool makeTop(dos::FileSystem& fs, const std::string& temporaryDirectory, std::string& top) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    top = temporaryDirectory + "/corvelan-dry-run." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    const int r = fs.createPrivateDirectory(top);
    if (r == 0) return true;
    if (r != -EEXIST) break;
  }
  top.clear();
  return false;
}

}  // namespace

bool makeScratchCopy(dos::FileSystem& fs, const dos::Drives& drives, const std::vector<std::string>& environment,
                     const std::string& temporaryDirectory, ScratchCopy& copy, std::string& reason,
                     const std::vector<std::string>& leftOut) {
  copy = ScratchCopy();
  if (!makeTop(fs, temporaryDirectory, copy.top)) {
    reason = "no scratch directory can be made in " + temporaryDirectory;
    return false;
  }
  // A copy inside a drive would change that drive while it lasts.
  std::string realTop;
  dos::EntryStatus top;
  if (fs.resolvePath(copy.top, realTop) != 0 || fs.entryStatus(copy.top, top) != 0) {
    // An empty directory of ours; at worst it stays in the temporary directory.
    (void)fs.removeDirectory(copy.top);
    reason = "the scratch directory " + copy.top + " cannot be looked at";
    copy.top.clear();
    return false;
  }
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string realRoot;
    if (!drives.isMapped(d) || fs.resolvePath(drives.root(d), realRoot) != 0) continue;
    if (realRoot == "/" || realTop.rfind(realRoot + "/", 0) == 0) {
      // Empty and ours: at worst it stays where it was made.
      (void)fs.removeDirectory(copy.top);
      copy.top.clear();
      reason = temporaryDirectory + " lies inside drive " + std::string(1, d) + ": (" + drives.root(d) +
               "); set TMPDIR to a directory outside the station";
      return false;
    }
  }
  const Identity scratch{top.device, top.inode};
  std::set<Identity> left;
  for (const std::string& path : leftOut) {
    dos::EntryStatus status;
    if (fs.entryStatus(path, status) == 0) left.insert({status.device, status.inode});
  }
  for (const std::string& e : environment) {
    if (!e.starts_with(settings::kDrive)) copy.environment.push_back(e);
  }
  // First measured, then copied.
  for (const bool measure : {true, false}) {
    copy.bytes = copy.entries = 0;
    Copier copier(fs, copy, scratch, measure, left);
    for (char d = 'A'; d <= 'Z'; ++d) {
      if (!drives.isMapped(d)) continue;
      const std::string root = copy.top + "/" + d;
      if (!copier.directory(drives.root(d), root, reason)) {
        removeTree(fs, copy.top);
        copy.top.clear();
        return false;
      }
      if (!measure) copy.environment.push_back(std::string(settings::kDrive) + d + "=" + root);
    }
  }
  return true;
}

// As much of the tree as can be removed: what cannot stays in the
// temporary directory, a copy the station never reads.
void removeTree(dos::FileSystem& fs, const std::string& path) {
  if (path.empty()) return;
  if (fs.isSymbolicLink(path) == 1) {
    (void)fs.removeFile(path);
    return;
  }
  dos::HostEntry::Type type;
  if (fs.entryType(path, type) < 0 || type != dos::HostEntry::Type::directory) {
    (void)fs.removeFile(path);
    return;
  }
  std::vector<dos::HostEntry> entries;
  (void)fs.listDirectory(path, entries);  // the entries it gives, if any
  for (const dos::HostEntry& e : entries) removeTree(fs, path + "/" + e.name);
  (void)fs.removeDirectory(path);
}

bool readHostFile(dos::FileSystem& fs, const std::string& path, std::string& bytes) {
  bytes.clear();
  const dos::UniqueFd fd(fs, fs.openForReading(path));
  if (!fd) return false;
  char buffer[65536];
  for (;;) {
    const long got = fs.readBytes(fd.get(), buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace corvelan
