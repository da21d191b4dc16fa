// A file system for tests: the host file system (or another, such as the
// in-memory one), with refusals and short writes put in on request, and a
// count of the calls made.
//
//   FaultyFileSystem fs;
//   fs.inject(Fault::refusing(FsCall::write, ENOSPC).on("status.sys"));
//   fs.inject(Fault::shortWrite(10).afterCalls(2));
//   fs.inject(Fault::refusing(FsCall::openForWriting, EACCES).on("msg.txt").forCalls(-1));
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dos/filesystem.h"
#include "testsupport/forwarding_filesystem.h"

namespace corvelan::testsupport {

enum class FsCall {
  openForReading,
  openForWriting,
  createFile,
  openForOutput,
  createTemporary,
  read,
  write,
  cut,
  position,
  seek,  // seekTo and seekToEnd
  close,
  listDirectory,  // visitDirectory and listDirectory
  entryType,
  entryStatus,
  checkExecutable,
  resolvePath,
  removeFile,
  createDirectory,
  removeDirectory,
  freeSpace,
  renameFile,   // the path compared is the one renamed
  replaceFile,  // likewise
  renameNoReplace,  // likewise
  createNew,
  lockExclusive,
  sync,  // syncFile and syncDirectory
};

struct Fault {
  FsCall call = FsCall::write;
  // Only calls on host paths ending in this text, compared ignoring case
  // (for handle calls: the path the handle was opened on); empty: every path.
  std::string pathEnding;
  int after = 0;      // matching calls that still succeed before the fault
  int times = 1;      // matching calls that fail then; -1: every later one
  int error = 0;      // the errno of the refusal
  long shortTo = -1;  // write only: write this many bytes (0 or more) and report them

  static Fault refusing(FsCall call, int error) {
    Fault f;
    f.call = call;
    f.error = error;
    return f;
  }
  static Fault shortWrite(long bytes) {
    Fault f;
    f.shortTo = bytes;
    return f;
  }
  Fault on(std::string ending) const {
    Fault f = *this;
    f.pathEnding = std::move(ending);
    return f;
  }
  Fault afterCalls(int calls) const {
    Fault f = *this;
    f.after = calls;
    return f;
  }
  Fault forCalls(int calls) const {
    Fault f = *this;
    f.times = calls;
    return f;
  }
};

class FaultyFileSystem : public ForwardingFileSystem {
 public:
  FaultyFileSystem();  // over dos::hostFileSystem()
  explicit FaultyFileSystem(dos::FileSystem& host);

  void inject(Fault fault);
  // Runs `action` once, just before the first call of that kind on a path
  // ending so (as Fault::on): the state a caller has looked at changes
  // before its next step.
  void beforeCall(FsCall call, std::string pathEnding, std::function<void()> action);

  // Every call made so far, with its path, in order.
  struct Call {
    FsCall call;
    std::string path;
    bool operator==(const Call&) const = default;
  };
  const std::vector<Call>& trail() const { return trail_; }

  // Calls made so far (refused ones included), and the byte counts handed
  // to each write and each read, in order.
  int calls(FsCall call) const;
  const std::vector<std::size_t>& writeSizes() const { return writeSizes_; }
  const std::vector<std::size_t>& readSizes() const { return readSizes_; }
  int openHandles() const { return static_cast<int>(paths_.size()); }

  // The calls that may be refused or are counted, and those that open or
  // close a handle (its path is kept for the faults on it); every other
  // call goes to the file system below as it is.
  int openForReading(const std::string& hostPath) override;
  int openForWriting(const std::string& hostPath) override;
  int createFile(const std::string& hostPath) override;
  int openForOutput(const std::string& hostPath, bool append) override;
  int createTemporary(std::string& pathTemplate, std::uint32_t mode) override;
  int createNew(const std::string& hostPath) override;
  int lockExclusive(const std::string& hostPath) override;
  int syncFile(int handle) override;
  int syncDirectory(const std::string& hostPath) override;
  int openNullDevice(bool forOutput) override;
  long readBytes(int handle, char* buffer, std::size_t count) override;
  bool readsOnAnyThread() const override { return false; }  // its counts serve one thread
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
  int checkExecutable(const std::string& hostPath) override;
  int resolvePath(const std::string& hostPath, std::string& resolved) override;
  int removeFile(const std::string& hostPath) override;
  int createDirectory(const std::string& hostPath) override;
  int createPrivateDirectory(const std::string& hostPath) override;
  int removeDirectory(const std::string& hostPath) override;
  int freeSpace(const std::string& hostPath, std::uint64_t& bytes) override;
  int renameFile(const std::string& from, const std::string& to) override;
  int replaceFile(const std::string& from, const std::string& to) override;
  int renameNoReplace(const std::string& from, const std::string& to) override;

 private:
  // The fault that applies to this call, or none; counts the call.
  const Fault* faultFor(FsCall call, const std::string& path);
  const std::string& pathOf(int handle) const;
  int opened(int handle, const std::string& hostPath);  // keeps the path of a handle

  struct Armed {
    Fault fault;
    int seen = 0;  // matching calls so far
  };
  std::vector<Armed> faults_;
  struct Action {
    FsCall call;
    std::string pathEnding;
    std::function<void()> action;
  };
  std::vector<Action> actions_;
  std::vector<Call> trail_;
  std::map<FsCall, int> calls_;
  std::map<int, std::string> paths_;  // open handles
  std::vector<std::size_t> writeSizes_;
  std::vector<std::size_t> readSizes_;
};

}  // namespace corvelan::testsupport
