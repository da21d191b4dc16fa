// A file system for tests that keeps every file in memory: no host
// directory is touched, so stage and print tests need none. It answers as
// the host does (the same refusals for a missing file, a directory where a
// file is meant, a name that exists), for absolute "/"-separated paths.
// There are no links: a path resolves to itself.
//
//   MemoryFileSystem fs;
//   fs.makeDirectory("/c/FBB/STATS");
//   fs.write("/c/FBB/STATS/STATUS.BAT", "REM 07\r\n");
//   Drives drives = Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, "/c/FBB/STATS", fs);
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "dos/filesystem.h"

namespace corvelan::testsupport {

class MemoryFileSystem : public dos::FileSystem {
 public:
  MemoryFileSystem();  // holds the root directory "/"

  // Setting up and looking at the files of a test.
  void makeDirectory(const std::string& path);  // with the directories above it
  void write(const std::string& path, std::string_view bytes, bool executable = false);
  std::string read(const std::string& path) const;  // "<missing>" when there is no such file
  bool exists(const std::string& path) const;
  // The owner, group and permission bits an entry tells (root's and 0644
  // or 0755 until set).
  void setOwner(const std::string& path, std::uint32_t owner, std::uint32_t group, std::uint32_t mode);
  int openHandles() const { return static_cast<int>(handles_.size()); }
  // The time (seconds since 1970) that files made or written from now on
  // get as their last change; 0 until set.
  void setTime(std::int64_t seconds) { time_ = seconds; }

  int openForReading(const std::string& hostPath) override;
  int openForWriting(const std::string& hostPath) override;
  int createFile(const std::string& hostPath) override;
  int openForOutput(const std::string& hostPath, bool append) override;
  int createTemporary(std::string& pathTemplate, std::uint32_t mode) override;
  int createNew(const std::string& hostPath) override;
  int lockExclusive(const std::string& hostPath) override;
  int syncFile(int handle) override;
  int syncDirectory(const std::string& hostPath) override;
  int isSymbolicLink(const std::string& hostPath) override;
  int openNullDevice(bool forOutput) override;
  long readBytes(int handle, char* buffer, std::size_t count) override;
  long copyBytes(int from, int to, std::size_t count) override;  // -ENOSYS: read and write
  long writeBytes(int handle, const char* bytes, std::size_t count) override;
  int cutToZero(int handle) override;
  std::int64_t position(int handle) override;
  std::int64_t seekTo(int handle, std::int64_t offset) override;
  std::int64_t seekToEnd(int handle) override;
  int closeFile(int handle) override;
  int visitDirectory(const std::string& hostPath, dos::EntryVisitor& visitor) override;
  int entryType(const std::string& hostPath, dos::HostEntry::Type& type) override;
  int entryStatus(const std::string& hostPath, dos::EntryStatus& status) override;
  int openFileStatus(int handle, dos::EntryStatus& status) override;
  int checkExecutable(const std::string& hostPath) override;
  int resolvePath(const std::string& hostPath, std::string& resolved) override;
  int removeFile(const std::string& hostPath) override;
  int createDirectory(const std::string& hostPath) override;
  int removeDirectory(const std::string& hostPath) override;
  int freeSpace(const std::string& hostPath, std::uint64_t& bytes) override;
  int renameFile(const std::string& from, const std::string& to) override;
  int replaceFile(const std::string& from, const std::string& to) override;
  int renameNoReplace(const std::string& from, const std::string& to) override;
  int setPermissions(const std::string& hostPath, std::uint32_t mode) override;

 private:
  struct Node {
    bool directory = false;
    std::string bytes;
    std::uint32_t mode = 0644;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    bool executable = false;
    std::uint64_t inode = 0;
    std::int64_t modified = 0;
  };
  struct Open {
    std::shared_ptr<Node> node;  // a removed file stays readable while open
    std::int64_t position = 0;
    bool reading = false;
    bool writing = false;
    bool append = false;
    bool locked = false;  // holds the node's exclusive lock
  };

  // The node of a path, or null; `error` tells why (ENOENT, ENOTDIR).
  std::shared_ptr<Node> find(const std::string& path, int& error) const;
  // 0 when the directory that would hold `path` exists, else -errno.
  int parentCheck(const std::string& path) const;
  std::shared_ptr<Node> newNode(bool directory);
  int open(std::shared_ptr<Node> node, bool reading, bool writing, bool append);
  int openExisting(const std::string& hostPath, bool reading);  // an existing file, not cut
  static void describe(const Node& node, dos::EntryStatus& status);
  Open* handle(int h);

  std::map<std::string, std::shared_ptr<Node>> nodes_;  // by normalized path
  std::map<int, Open> handles_;
  int nextHandle_ = 3;
  std::uint64_t nextInode_ = 1;
  unsigned temporaries_ = 0;
  std::int64_t time_ = 0;
};

}  // namespace corvelan::testsupport
