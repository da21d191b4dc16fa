// A file system that hands every call to another: the base of the test
// doubles that change a few calls of a real or in-memory file system (a
// refusal put in, a call counted) and leave the rest as they are. A new
// operation of dos::FileSystem is forwarded here once, and every double
// derived from this one has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dos/filesystem.h"

namespace corvelan::testsupport {

// Each operation makes one call on the inner file system and returns its result unchanged, so
// handles and negative error codes are those of the inner one. Calls the inner file system makes
// on itself do not come back here: MemoryFileSystem::createFile uses its own openForOutput, so a
// double that overrides only openForOutput does not see that open.
class ForwardingFileSystem : public dos::FileSystem {
 public:
  // Keeps a reference and takes no ownership: the inner file system must outlive this object.
  explicit ForwardingFileSystem(dos::FileSystem& inner) : inner_(inner) {}

  // A double that tracks handles has to override each operation that hands one out, not just this
  // one, and closeFile as well.
  int openForReading(const std::string& hostPath) override { return inner_.openForReading(hostPath); }
  int openForWriting(const std::string& hostPath) override { return inner_.openForWriting(hostPath); }
  int createFile(const std::string& hostPath) override { return inner_.createFile(hostPath); }
  int openForOutput(const std::string& hostPath, bool append) override {
    return inner_.openForOutput(hostPath, append);
  }
  // The template is passed on by reference, so the name chosen by the inner file system reaches
  // the caller.
  int createTemporary(std::string& pathTemplate, std::uint32_t mode) override {
    return inner_.createTemporary(pathTemplate, mode);
  }
  int createNew(const std::string& hostPath) override { return inner_.createNew(hostPath); }
  int lockExclusive(const std::string& hostPath) override { return inner_.lockExclusive(hostPath); }
  int syncFile(int handle) override { return inner_.syncFile(handle); }
  int syncDirectory(const std::string& hostPath) override { return inner_.syncDirectory(hostPath); }
  int isSymbolicLink(const std::string& hostPath) override { return inner_.isSymbolicLink(hostPath); }
  int openNullDevice(bool forOutput) override { return inner_.openNullDevice(forOutput); }
  long readBytes(int handle, char* buffer, std::size_t count) override {
    return inner_.readBytes(handle, buffer, count);
  }
  // A double that keeps unguarded state of its own must answer false here, as FaultyFileSystem
  // does, whatever the inner file system allows.
  bool readsOnAnyThread() const override { return inner_.readsOnAnyThread(); }
  // Bytes copied this way do not pass through the double's readBytes and writeBytes. One that
  // counts or refuses those must override this too; FaultyFileSystem returns -ENOSYS.
  long copyBytes(int from, int to, std::size_t count) override { return inner_.copyBytes(from, to, count); }
  long writeBytes(int handle, const char* bytes, std::size_t count) override {
    return inner_.writeBytes(handle, bytes, count);
  }
  int cutToZero(int handle) override { return inner_.cutToZero(handle); }
  std::int64_t position(int handle) override { return inner_.position(handle); }
  std::int64_t seekTo(int handle, std::int64_t offset) override { return inner_.seekTo(handle, offset); }
  std::int64_t seekToEnd(int handle) override { return inner_.seekToEnd(handle); }
  int closeFile(int handle) override { return inner_.closeFile(handle); }
  // The inner file system calls the visitor directly, so a double that wants to change or hide
  // entries must pass a visitor of its own.
  int visitDirectory(const std::string& hostPath, dos::EntryVisitor& visitor) override {
    return inner_.visitDirectory(hostPath, visitor);
  }
  void stopKeepingListings() override { inner_.stopKeepingListings(); }
  int entryType(const std::string& hostPath, dos::HostEntry::Type& type) override {
    return inner_.entryType(hostPath, type);
  }
  int entryStatus(const std::string& hostPath, dos::EntryStatus& status) override {
    return inner_.entryStatus(hostPath, status);
  }
  int checkExecutable(const std::string& hostPath) override { return inner_.checkExecutable(hostPath); }
  int checkWritable(const std::string& hostPath) override { return inner_.checkWritable(hostPath); }
  int resolvePath(const std::string& hostPath, std::string& resolved) override {
    return inner_.resolvePath(hostPath, resolved);
  }
  int removeFile(const std::string& hostPath) override { return inner_.removeFile(hostPath); }
  int createDirectory(const std::string& hostPath) override { return inner_.createDirectory(hostPath); }
  int createPrivateDirectory(const std::string& hostPath) override {
    return inner_.createPrivateDirectory(hostPath);
  }
  int removeDirectory(const std::string& hostPath) override { return inner_.removeDirectory(hostPath); }
  int freeSpace(const std::string& hostPath, std::uint64_t& bytes) override {
    return inner_.freeSpace(hostPath, bytes);
  }
  // The three renaming operations are forwarded separately; overriding one leaves the other two
  // untouched.
  int renameFile(const std::string& from, const std::string& to) override { return inner_.renameFile(from, to); }
  int replaceFile(const std::string& from, const std::string& to) override {
    return inner_.replaceFile(from, to);
  }
  int renameNoReplace(const std::string& from, const std::string& to) override {
    return inner_.renameNoReplace(from, to);
  }
  int touchFile(const std::string& hostPath) override { return inner_.touchFile(hostPath); }
  int openFileStatus(int handle, dos::EntryStatus& status) override {
    return inner_.openFileStatus(handle, status);
  }

 protected:
  // Lets an override reach the real operation without running the double's own overrides, and so
  // without counting or refusing a second time.
  dos::FileSystem& inner() { return inner_; }

 private:
  dos::FileSystem& inner_;
};

}  // namespace corvelan::testsupport
