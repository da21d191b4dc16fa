// The host file services the DOS layer stands on, behind an interface so
// that tests can put a fake one in their place (a full disk, a failing
// device). Every call returns a value of 0 or more on success, or the
// negated errno value of the refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvelan::dos {

struct HostEntry {
  enum class Type { regular, directory, other };
  std::string name;  // the host name, bytes as stored
  Type type = Type::other;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int openForReading(const std::string& hostPath) = 0;  // handle
  virtual int openForWriting(const std::string& hostPath) = 0;  // existing file, no cut
  virtual int createFile(const std::string& hostPath) = 0;      // new empty file, closed again
  virtual long readBytes(int handle, char* buffer, std::size_t count) = 0;
  virtual long writeBytes(int handle, const char* bytes, std::size_t count) = 0;  // may be short
  virtual int cutToZero(int handle) = 0;                 // length 0, position 0
  virtual std::int64_t position(int handle) = 0;
  virtual std::int64_t seekTo(int handle, std::int64_t offset) = 0;
  virtual std::int64_t seekToEnd(int handle) = 0;        // returns the new position
  virtual int closeFile(int handle) = 0;
  virtual int listDirectory(const std::string& hostPath, std::vector<HostEntry>& entries) = 0;
  virtual int entryType(const std::string& hostPath, HostEntry::Type& type) = 0;
  virtual int removeFile(const std::string& hostPath) = 0;
  virtual int renameFile(const std::string& from, const std::string& to) = 0;
};

// The real one: POSIX calls on the host.
FileSystem& hostFileSystem();

}  // namespace corvelan::dos
