/*
 * Wraps the file system calls for looking up paths, reading files and writing them. Failures come
 * back as return values, mostly with an error text built from errno. A station file is rewritten
 * in two steps: readStationFile gives the text and the file's identity, and replaceStationFile
 * takes that identity back to notice an edit made in between. Both writeReport and readStationFile
 * refuse a symbolic link at the final name.
 */
#include "logreport/hostfiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/stop.h"
#include "base/text.h"

namespace corvelan::logreport {

namespace fs = std::filesystem;

// Links are followed, so a link that leads nowhere counts as missing.
PathKind kindOf(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(fs::path(path), ec);
  if (fs::is_directory(status)) return PathKind::directory;
  return fs::exists(status) ? PathKind::other : PathKind::missing;
}

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

std::string directoryOf(const std::string& path) {
  const fs::path p(path);
  return (p.has_parent_path() ? p.parent_path() : fs::path(".")).string();
}

std::string canonicalPath(const std::string& path) {
  std::error_code ec;
  std::string canonical = fs::weakly_canonical(path, ec).string();
  return ec ? path : canonical;
}

bool regularFilesIn(const std::string& directory, const std::function<bool(const std::string&)>& wants,
                    std::vector<DirectoryFile>& files, std::string& error) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(directory), ec);
  if (ec) {
    error = directory + ": " + ec.message();
    return false;
  }
  for (const fs::directory_entry& entry : it) {
    std::string name = entry.path().filename().string();
    // The name is tested first, so files nobody wants cost no status call. An entry whose status
    // cannot be read counts as not regular and is passed over.
    if (!wants(name) || !entry.is_regular_file(ec)) continue;
    files.push_back(DirectoryFile{std::move(name), entry.path().string()});
  }
  return true;
}

InputFile::InputFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb"), &std::fclose) {
  // errno is saved at once, before a later call can overwrite it.
  if (file_ == nullptr) openError_ = errno;
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
  return file_ == nullptr ? 0 : std::fread(buffer, 1, size, file_.get());
}

bool InputFile::failed() const { return file_ != nullptr && std::ferror(file_.get()) != 0; }

bool readWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  // For an empty file this sets the failbit of `s`, but s.str() is still empty, so the result is
  // an empty text and true.
  s << in.rdbuf();
  text = s.str();
  return true;
}

namespace {

std::FILE* openOutput(const std::string& path) {
  // O_NOFOLLOW makes open fail with ELOOP when the last component is a link, which writeReport
  // turns into its own message. Links among the parent directories are still followed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* out = ::fdopen(fd, "wb");
  if (out == nullptr) ::close(fd);
  return out;
}

}  // namespace

bool writeReport(const std::string& path, const std::string& text, std::string& error) {
  std::FILE* out = path.empty() ? stdout : openOutput(path);
  if (out == nullptr) {
    error = path + ": " + (errno == ELOOP ? std::string("a symbolic link, not written through") : std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fwrite may only have filled the buffer, so a full disk can first show here. This runs even
  // after a short write, so the file is closed in either case; standard output is flushed and
  // stays open.
  const bool closed = (path.empty() ? std::fflush(out) : std::fclose(out)) == 0;
  if (!written || !closed) {
    error = (path.empty() ? std::string("standard output") : path) + ": cannot write: " + std::strerror(errno);
    return false;
  }
  return true;
}

namespace {

bool writeAll(int fd, std::string_view bytes) {
  // write may take only part of the bytes, so the loop goes on with the rest. An interrupted call
  // is repeated, and a result of 0 counts as failure so that the loop cannot spin.
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

bool sameButCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperCase(a[i]) != upperCase(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string pathInAnyCase(const std::string& path) {
  struct stat st;
  // lstat, so that a link is returned as given even when its target is gone. Otherwise the first
  // match in directory order wins, and a directory that cannot be opened gives the path back
  // unchanged.
  if (::lstat(path.c_str(), &st) == 0) return path;
  const std::string name = fileNameOf(path);
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(directoryOf(path)), ec)) {
    if (sameButCase(e.path().filename().string(), name)) return (fs::path(directoryOf(path)) / e.path().filename()).string();
  }
  return path;
}

namespace {

// The change time is included because setting a file's modification time back still moves it.
FileIdentity identityOf(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modifiedSeconds = st.st_mtim.tv_sec;
  id.modifiedNanoseconds = st.st_mtim.tv_nsec;
  id.changedSeconds = st.st_ctim.tv_sec;
  id.changedNanoseconds = st.st_ctim.tv_nsec;
  return id;
}

}  // namespace

bool readStationFile(const std::string& path, std::size_t limit, std::string& text, std::string& error,
                     FileIdentity* identity) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ELOOP ? "a symbolic link, not rewritten (name the file it leads to)" : std::strerror(errno);
    return false;
  }
  // Asked of the open descriptor, not the path, so the checks and the identity belong to the very
  // file being read even if the name is given to another one meanwhile.
  struct stat st;
  bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= limit;
  if (read && identity != nullptr) *identity = identityOf(st);
  error = read ? std::string() : "not a regular file, or too large";
  char buffer[65536];
  for (ssize_t got; read && (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::strerror(errno);
      read = false;
      break;
    }
    // Appends, so the caller passes an empty `text`; after a failed read it may hold part of the
    // file.
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return read;
}

Replaced replaceStationFile(const std::string& path, const std::string& text, std::string& error,
                            const FileIdentity* read, const std::function<void()>& beforeCompare) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = std::strerror(errno);
    return Replaced::refused;
  }
  // Beside it, under a name no DOS name reaches, locked from the start: a
  // run's cleaning removes only the temporaries it can lock.
  const std::string directory = directoryOf(path);
  // In the same directory, so the rename stays within one file system. mkostemp replaces the X's
  // in place, and `temporary` then holds the real name.
  std::string temporary = directory + "/" + std::string(kTitleTemporaryPrefix) + "XXXXXX";
  const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) {
    error = std::string("no file can be made beside it: ") + std::strerror(errno);
    return Replaced::refused;
  }
  // The name is removed before close gives up the lock, so the file is never seen there unlocked.
  // Callers build `error` first, since these calls may change errno.
  const auto drop = [&](Replaced outcome) {
    ::unlink(temporary.c_str());
    ::close(out);
    return outcome;
  };
  ::flock(out, LOCK_EX);
  if (stopSignal() != 0) return drop(Replaced::stopped);
  // Only a privileged process can give a file to another user. When the file is already this
  // user's, a failure to set the group is tolerated.
  const bool owned = ::fchown(out, st.st_uid, st.st_gid) == 0 || st.st_uid == ::geteuid();
  // The mode is set after the owner because chown may clear the set-id bits. The fsync comes
  // before the rename, so that after a crash the name does not lead to unwritten data.
  const bool written = owned && ::fchmod(out, st.st_mode & 07777) == 0 && writeAll(out, text) && ::fsync(out) == 0;
  if (!written) {
    error = std::string("not rewritten: ") + std::strerror(errno);
    return drop(Replaced::refused);
  }
  if (beforeCompare) beforeCompare();
  if (stopSignal() != 0) return drop(Replaced::stopped);
  // An edit since the reading wins: what remains is the instant between
  // this look and the rename.
  struct stat now;
  // lstat, so a link put at the name since the reading also counts as a change. Without `read` the
  // comparison is left out.
  if (read != nullptr && (::lstat(path.c_str(), &now) != 0 || !S_ISREG(now.st_mode) || identityOf(now) != *read)) {
    return drop(Replaced::changed);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = std::string("not rewritten: ") + std::strerror(errno);
    return drop(Replaced::refused);
  }
  // The lock goes with the name: held until the rename, so no cleaning
  // takes the file for a left one.
  ::close(out);
  // Syncing the directory makes the rename itself last through a crash. A failure here is not
  // reported, as the new file is already in place.
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return Replaced::yes;
}

}  // namespace corvelan::logreport
