/*
 * Both writers here follow one path: clear stale temporaries, open a file beside the target, let
 * `fill` write it, sync it, rename it, close it, then sync the directory. That order is what keeps
 * a half-written file from ever bearing the target's name. Each step returns early on refusal and
 * leaves the closing of handles to UniqueFd; only writeFile also has a temporary to remove.
 */
#include "dos/filewriter.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "dos/uniquefd.h"

namespace corvelan::dos {

namespace {

// "/c/FBB/mail.in" gives "/c/FBB"; "/mail.in" and a bare "mail.in" both give "/".
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

}  // namespace

int removeLeftTemporaries(FileSystem& fs, const std::string& directory, std::string_view prefix) {
  std::vector<HostEntry> entries;
  // A directory that can't be listed counts as nothing removed, so the write goes on and meets the
  // error itself.
  if (fs.listDirectory(directory, entries) < 0) return 0;
  int removed = 0;
  for (const HostEntry& e : entries) {
    if (e.type != HostEntry::Type::regular || !e.name.starts_with(prefix)) continue;
    const std::string path = directory + "/" + e.name;
    // Only a plain 0 passes: a link and a failed check are both left alone.
    if (fs.isSymbolicLink(path) != 0) continue;
    const UniqueFd held(fs, fs.lockExclusive(path));
    if (held && fs.removeFile(path) == 0) ++removed;
  }
  return removed;
}

int writeFile(FileSystem& fs, const std::string& target, bool exists, bool replaces,
              const std::function<bool(int handle)>& fill) {
  std::uint32_t mode = kNewFileMode;
  EntryStatus status;
  if (exists && fs.isSymbolicLink(target) == 0 && fs.entryStatus(target, status) == 0) mode = status.mode;
  const std::size_t slash = target.rfind('/');
  const std::string directory = slash == 0 ? std::string("/") : target.substr(0, slash);
  removeLeftTemporaries(fs, directory);
  // For "/mail.in" the part before the slash is empty, which avoids a double slash.
  // createTemporary fills in the X's, so the name is good only after that call.
  std::string temporary =
      (slash == 0 ? std::string() : target.substr(0, slash)) + "/" + std::string(kCopyTemporaryPrefix) + "XXXXXX";
  TemporaryFile written(fs);  // declared first: the handle closes before the file goes
  UniqueFd out(fs, fs.createTemporary(temporary, mode));
  if (!out) return out.error();
  written.name(temporary);

  if (!fill(out.get())) return kFillRefused;
  if (const int r = fs.syncFile(out.get()); r < 0) return r;
  if (const int r = replaces ? fs.replaceFile(temporary, target) : fs.renameNoReplace(temporary, target); r < 0) {
    return r;
  }
  written.keep();
  // The lock is held until the name has gone, so no writer takes the file
  // for a left one; its bytes are on the disk, what its close says is no news.
  out.close();
  const int r = fs.syncDirectory(directory);
  return r < 0 ? r : 0;
}

}  // namespace corvelan::dos

namespace corvelan::dos {

int writeFileThrough(FileSystem& fs, const std::string& target, const std::string& through, bool replaces,
                     const std::function<bool(int handle)>& fill) {
  const std::string directory = directoryOf(target);
  // The paths are compared as text, before anything is touched: "/c/FBB/." does not match
  // "/c/FBB".
  if (directoryOf(through) != directory) return -EXDEV;
  removeLeftTemporaries(fs, directory);
  UniqueFd out(fs, fs.openForWriting(through));
  if (!out) return out.error();
  if (const int r = fs.cutToZero(out.get()); r < 0) return r;
  if (!fill(out.get())) return kFillRefused;
  if (const int r = fs.syncFile(out.get()); r < 0) return r;
  if (const int r = replaces ? fs.replaceFile(through, target) : fs.renameNoReplace(through, target); r < 0) {
    return r;
  }
  out.close();
  const int r = fs.syncDirectory(directory);
  return r < 0 ? r : 0;
}

int appendFileTo(FileSystem& fs, const std::string& from, int handle) {
  const UniqueFd in(fs, fs.openForReading(from));
  if (!in) return in.error();
  std::string buffer(65536, '\0');
  for (long got; (got = fs.readBytes(in.get(), buffer.data(), buffer.size())) != 0;) {
    if (got < 0) return static_cast<int>(got);
    // A write may take fewer bytes than offered: of 10, if 4 are taken, the next call offers 6
    // from offset 4. A write of 0 ends as -EIO, since the loop would otherwise never advance.
    for (long at = 0; at < got;) {
      const long wrote = fs.writeBytes(handle, buffer.data() + at, static_cast<std::size_t>(got - at));
      if (wrote <= 0) return wrote < 0 ? static_cast<int>(wrote) : -EIO;
      at += wrote;
    }
  }
  return 0;
}

// The last slash splits the setting: "/c/FBB/mail.in/w1" for target "/c/FBB/mail.in" gives
// "/c/FBB/w1". `through` is left unchanged on false.
bool writesThrough(std::string_view setting, const std::string& target, std::string& through) {
  const std::size_t slash = setting.rfind('/');
  if (slash == std::string_view::npos || setting.substr(0, slash) != target) return false;
  const std::string_view name = setting.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  const std::string directory = directoryOf(target);
  through = (directory == "/" ? std::string() : directory) + "/" + std::string(name);
  return true;
}

}  // namespace corvelan::dos
