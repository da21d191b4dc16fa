// The host file services the DOS layer stands on, behind an interface so
// that tests can put a fake one in their place (a full disk, a failing
// device, files only in memory). Every call returns a value of 0 or more on
// success, or the negated errno value of the refusal. This is the one road
// from the program and the interpreter to the host's files: nothing else
// opens, reads, writes, renames or looks at a host file.
//
// Every call that can be refused is [[nodiscard]]: its caller handles the
// refusal, or casts the result to void with a comment saying why it may
// pass (a cleanup of our own temporaries, a result read back otherwise).
// closeFile alone is not: a handle is closed after a failure too, or once
// read; what was written is synced, and that result looked at, before.
// (g++ 12 does not tell a dropped result of a virtual call; clang does, and
// test.sh builds the programs with it.)
//
// A handle of the real file system is a host descriptor (close-on-exec);
// the interpreter's redirections put it in place of standard input and
// output.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvelan::dos {

struct HostEntry {
  enum class Type { regular, directory, other };
  std::string name;  // the host name, bytes as stored
  Type type = Type::other;
};

// What the host keeps about an entry (links followed).
struct EntryStatus {
  HostEntry::Type type = HostEntry::Type::other;
  std::uint32_t mode = 0;    // permission bits
  std::uint64_t device = 0;  // device and inode together name the file,
  std::uint64_t inode = 0;   // whatever path leads to it
  std::uint64_t size = 0;    // bytes, of a regular file
  std::int64_t modified = 0;  // last change of the contents, seconds since 1970 (UTC)
  std::uint32_t owner = 0;    // user id
  std::uint32_t group = 0;    // group id
  // What it is, in words for the sysop: "a regular file", "a directory",
  // "a FIFO", "a socket", "a character device", "a block device".
  std::string_view kind = "a regular file";
};

// What a visit of the entries of a directory (FileSystem::visitDirectory)
// does with each. Only the entries it wants are shown to it, and only
// theirs have their types looked up, so that finding a few names in a large
// directory costs no lookup of every other entry's type. A visitor makes no
// call of the file system while it visits.
class EntryVisitor {
 public:
  // The text that every name it wants starts with, letters compared without
  // their case (a to z as A to Z): a file system may pass over the other
  // names without asking. Empty: no such text.
  virtual std::string_view namePrefix() { return {}; }
  // Whether the entry of this host name is to be shown.
  virtual bool wants(std::string_view name) = 0;
  // A wanted entry, its type that of what a link leads to; the reference
  // holds only until the call returns.
  virtual void visit(const HostEntry& entry) = 0;

 protected:
  ~EntryVisitor() = default;
};

// The refusal of a file opened for reading or writing (openForReading,
// openForWriting, createFile, openForOutput) that is no regular file (a
// FIFO, a socket, a device): it is refused at once, never waited on, and
// nothing is written to it. A directory is refused with EISDIR.
inline constexpr int kNotARegularFile = EMEDIUMTYPE;
// Every open that creates or writes a file (openForWriting, createFile,
// openForOutput, createNew) refuses a symbolic link at the last component
// of its path with ELOOP, so nothing is ever written through a link planted
// at a file's name; links among the directories of a path are followed.

// For createTemporary: the permission bits a new file gets (0666 less the
// host's file-creation mask).
inline constexpr std::uint32_t kNewFileMode = 0xFFFFFFFFu;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  [[nodiscard]] virtual int openForReading(const std::string& hostPath) = 0;  // handle
  [[nodiscard]] virtual int openForWriting(const std::string& hostPath) = 0;  // existing file, no cut
  [[nodiscard]] virtual int createFile(const std::string& hostPath) = 0;      // new empty file, closed again
  // Created when missing; cut to length 0 unless `append`, where every
  // write goes to the end.
  [[nodiscard]] virtual int openForOutput(const std::string& hostPath, bool append) = 0;  // handle
  // A new file of a name no other has, open for writing: the "XXXXXX" at
  // the end of `pathTemplate` become that name's own characters. `mode`:
  // its permission bits, or kNewFileMode. The handle holds an exclusive
  // lock on the file (as lockExclusive) until it is closed, so that a file
  // being written can be told from one a killed writer left behind.
  [[nodiscard]] virtual int createTemporary(std::string& pathTemplate, std::uint32_t mode) = 0;  // handle
  // A new empty file, closed again; -EEXIST when an entry of that name
  // exists, a link included.
  [[nodiscard]] virtual int createNew(const std::string& hostPath) = 0;
  // The entry (a file or a directory) opened for reading with an exclusive
  // lock, taken without waiting: the handle holds the lock until it is
  // closed (the lock is the open file's, not the process's, and no program
  // started later inherits it); -EWOULDBLOCK while another handle holds it.
  [[nodiscard]] virtual int lockExclusive(const std::string& hostPath) = 0;  // handle
  // What was written through the handle is on the disk.
  [[nodiscard]] virtual int syncFile(int handle) = 0;
  // The entries of the directory (names created, renamed, removed) are on the disk.
  [[nodiscard]] virtual int syncDirectory(const std::string& hostPath) = 0;
  // 1 when the last component of the path is a symbolic link, else 0.
  [[nodiscard]] virtual int isSymbolicLink(const std::string& hostPath) = 0;
  // The null device: reading gives nothing, what is written is dropped.
  [[nodiscard]] virtual int openNullDevice(bool forOutput) = 0;  // handle
  [[nodiscard]] virtual long readBytes(int handle, char* buffer, std::size_t count) = 0;
  // True when readBytes and closeFile on a handle may be called from a
  // thread other than the one that opened it, while this thread goes on
  // with other calls; every other call serves one thread at a time.
  virtual bool readsOnAnyThread() const { return false; }
  // Copies up to `count` bytes from the position of `from` to the position
  // of `to` within the host, both positions moving on: the bytes copied (0
  // at the end of `from`), or -errno; -ENOSYS where the host cannot, and on
  // any refusal the caller reads and writes instead, to learn which it was.
  [[nodiscard]] virtual long copyBytes(int from, int to, std::size_t count) = 0;
  [[nodiscard]] virtual long writeBytes(int handle, const char* bytes, std::size_t count) = 0;  // may be short
  [[nodiscard]] virtual int cutToZero(int handle) = 0;                 // length 0, position 0
  [[nodiscard]] virtual std::int64_t position(int handle) = 0;
  [[nodiscard]] virtual std::int64_t seekTo(int handle, std::int64_t offset) = 0;
  [[nodiscard]] virtual std::int64_t seekToEnd(int handle) = 0;        // returns the new position
  virtual int closeFile(int handle) = 0;
  // Shows the entries of the directory ("." and ".." never) to `visitor`,
  // in the order the file system keeps them; 0 or -errno. Nothing is copied
  // for an entry the visitor does not want.
  [[nodiscard]] virtual int visitDirectory(const std::string& hostPath, EntryVisitor& visitor) = 0;
  // Listings kept from one visit to the next (hostFileSystemKeepingListings)
  // are let go: every later visit reads its directory anew.
  virtual void stopKeepingListings() {}
  // Every entry of the directory, added to `entries`.
  [[nodiscard]] int listDirectory(const std::string& hostPath, std::vector<HostEntry>& entries);
  [[nodiscard]] virtual int entryType(const std::string& hostPath, HostEntry::Type& type) = 0;
  [[nodiscard]] virtual int entryStatus(const std::string& hostPath, EntryStatus& status) = 0;
  [[nodiscard]] virtual int checkExecutable(const std::string& hostPath) = 0;  // 0: the host lets us run it
  // 0: the host lets us create and remove files in the directory (for the
  // preflight check, which only looks).
  [[nodiscard]] virtual int checkWritable(const std::string& /*hostPath*/) { return 0; }
  // The absolute path with every link, "." and ".." resolved; the entry
  // must exist.
  [[nodiscard]] virtual int resolvePath(const std::string& hostPath, std::string& resolved) = 0;
  [[nodiscard]] virtual int removeFile(const std::string& hostPath) = 0;
  [[nodiscard]] virtual int createDirectory(const std::string& hostPath) = 0;  // a new one; its parent exists
  // A new directory only this user may enter (a scratch copy of a station
  // holds what the station's own modes may have kept from others).
  [[nodiscard]] virtual int createPrivateDirectory(const std::string& hostPath) { return createDirectory(hostPath); }
  [[nodiscard]] virtual int removeDirectory(const std::string& hostPath) = 0;  // an empty one
  // The bytes the file system holding `hostPath` has free for new data.
  [[nodiscard]] virtual int freeSpace(const std::string& hostPath, std::uint64_t& bytes) = 0;
  [[nodiscard]] virtual int renameFile(const std::string& from, const std::string& to) = 0;  // never over an existing entry
  // `from` takes the place of `to` in one step, replacing it when it exists.
  [[nodiscard]] virtual int replaceFile(const std::string& from, const std::string& to) = 0;
  // The file `from` takes the name `to` only while no entry has it: -EEXIST,
  // and nothing changed, when one has, however late it appeared. Where the
  // host cannot rename so, the file gets the new name as a second link and
  // loses the old one.
  [[nodiscard]] virtual int renameNoReplace(const std::string& from, const std::string& to) = 0;
  // The time of the last change of an existing regular file becomes now;
  // its bytes stay. A link at the name is refused (ELOOP), as for a write.
  [[nodiscard]] virtual int touchFile(const std::string& /*hostPath*/) { return -ENOSYS; }
  // The regular file (no link followed) gets the group `group` (-1: its
  // own kept) and the permission bits `mode`; both are tried, the first
  // refusal is returned.
  [[nodiscard]] virtual int setGroupAndMode(const std::string& /*hostPath*/, std::int64_t /*group*/, std::uint32_t /*mode*/) {
    return -ENOSYS;
  }
  // The status of the file a handle is open on (its device and inode tell
  // whether two handles hold the same file).
  [[nodiscard]] virtual int openFileStatus(int handle, EntryStatus& status) = 0;

  // For corvelan --setup, which makes a station: a new symbolic link at
  // `hostPath` holding `target` (never over an existing entry), the target
  // a link holds, and the permission bits of an entry (links followed).
  // Test doubles without links refuse with ENOSYS.
  [[nodiscard]] virtual int createSymbolicLink(const std::string& /*target*/, const std::string& /*hostPath*/) { return -ENOSYS; }
  [[nodiscard]] virtual int readSymbolicLink(const std::string& /*hostPath*/, std::string& /*target*/) { return -ENOSYS; }
  [[nodiscard]] virtual int setPermissions(const std::string& /*hostPath*/, std::uint32_t /*mode*/) { return -ENOSYS; }
};

// The real one: POSIX calls on the host.
FileSystem& hostFileSystem();
// The same, keeping the listings of directories from one listing to the
// next, each kept up to date from the kernel's notices of its changes; its
// listings have their entries in no set order. For the program, which looks
// names up in the stats directory once a message file.
FileSystem& hostFileSystemKeepingListings();

}  // namespace corvelan::dos
