/*
 * Wraps another file system and lets a test make chosen calls fail, run an action just before a
 * call, and look up what was called. Nearly every operation first passes through faultFor, which
 * logs the call, runs a waiting action and picks a fault; without a fault the call goes on to the
 * inner file system. Calls on a handle carry no path, so the opening calls record one in paths_,
 * and faults on reads, writes or closes are matched through it. Errors come back as negative
 * numbers, so a fault's error is given as a positive one.
 */
#include "testsupport/fake_filesystem.h"

#include <algorithm>
#include <cctype>

namespace corvelan::testsupport {

namespace {

// Compares from the end of the text, so "log.t" matches "/c/FBB/STATS/LOG.T", and an empty ending
// matches every path. The size check must come first, or the start of the comparison would lie
// before the text.
bool endsWithIgnoringCase(const std::string& text, const std::string& ending) {
  if (ending.size() > text.size()) return false;
  return std::equal(ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

// pathOf returns a reference, so its answer for an unknown handle has to be an object that
// outlives the call.
const std::string kNoPath;

}  // namespace

FaultyFileSystem::FaultyFileSystem() : ForwardingFileSystem(dos::hostFileSystem()) {}

FaultyFileSystem::FaultyFileSystem(dos::FileSystem& host) : ForwardingFileSystem(host) {}

// Each fault starts with its own count of zero, so calls made before it was armed do not use up
// its `after`.
void FaultyFileSystem::inject(Fault fault) { faults_.push_back(Armed{std::move(fault), 0}); }

// Actions are kept in the order they were armed; faultFor runs the first that matches and drops
// it, so each runs once.
void FaultyFileSystem::beforeCall(FsCall call, std::string pathEnding, std::function<void()> action) {
  actions_.push_back(Action{call, std::move(pathEnding), std::move(action)});
}

int FaultyFileSystem::calls(FsCall call) const {
  const auto it = calls_.find(call);
  return it == calls_.end() ? 0 : it->second;
}

const std::string& FaultyFileSystem::pathOf(int handle) const {
  const auto it = paths_.find(handle);
  return it == paths_.end() ? kNoPath : it->second;
}

// The one gate for counting, actions and faults. Call it exactly once per operation, since each
// call moves the counts on. The result points into faults_ and is null when the call may go ahead.
const Fault* FaultyFileSystem::faultFor(FsCall call, const std::string& path) {
  ++calls_[call];
  trail_.push_back(Call{call, path});
  for (auto it = actions_.begin(); it != actions_.end(); ++it) {
    if (it->call != call || !endsWithIgnoringCase(path, it->pathEnding)) continue;
    // The action is moved out and erased before it runs, because it may use this file system
    // itself: it must not set itself off again, and a change to actions_ must not disturb the
    // loop, which ends right after.
    const std::function<void()> action = std::move(it->action);
    actions_.erase(it);
    action();
    break;
  }
  // Faults are looked up only after the action has run, so a fault the action injects can already
  // hit this call.
  const Fault* chosen = nullptr;
  for (Armed& armed : faults_) {
    const Fault& f = armed.fault;
    if (f.call != call || !endsWithIgnoringCase(path, f.pathEnding)) continue;
    // Every matching fault counts the call, even when an earlier one has been chosen, so its
    // window does not depend on other faults. With after 2 and times 1, the calls numbered 0 and 1
    // pass, number 2 fails and number 3 passes; a negative times keeps failing from `after` on.
    const int index = armed.seen++;
    const bool active = index >= f.after && (f.times < 0 || index < f.after + f.times);
    if (active && chosen == nullptr) chosen = &f;
  }
  return chosen;
}

// Negative results are errors and leave no entry. A handle number the host hands out again simply
// gets its new path.
int FaultyFileSystem::opened(int handle, const std::string& hostPath) {
  if (handle >= 0) paths_[handle] = hostPath;
  return handle;
}

int FaultyFileSystem::openForReading(const std::string& hostPath) {
  if (const Fault* f = faultFor(FsCall::openForReading, hostPath)) return -f->error;
  return opened(inner().openForReading(hostPath), hostPath);
}

int FaultyFileSystem::openForWriting(const std::string& hostPath) {
  if (const Fault* f = faultFor(FsCall::openForWriting, hostPath)) return -f->error;
  return opened(inner().openForWriting(hostPath), hostPath);
}

int FaultyFileSystem::createFile(const std::string& hostPath) {
  if (const Fault* f = faultFor(FsCall::createFile, hostPath)) return -f->error;
  return inner().createFile(hostPath);
}

int FaultyFileSystem::openForOutput(const std::string& hostPath, bool append) {
  if (const Fault* f = faultFor(FsCall::openForOutput, hostPath)) return -f->error;
  return opened(inner().openForOutput(hostPath, append), hostPath);
}

// The fault is matched against the template as passed in, but the path recorded is whatever the
// string holds after the inner call, because opened takes it by reference.
int FaultyFileSystem::createTemporary(std::string& pathTemplate, std::uint32_t mode) {
  if (const Fault* f = faultFor(FsCall::createTemporary, pathTemplate)) return -f->error;
  return opened(inner().createTemporary(pathTemplate, mode), pathTemplate);
}

int FaultyFileSystem::createNew(const std::string& hostPath) {
  if (const Fault* f = faultFor(FsCall::createNew, hostPath)) return -f->error;
  return inner().createNew(hostPath);
}

int FaultyFileSystem::lockExclusive(const std::string& hostPath) {
  if (const Fault* f = faultFor(FsCall::lockExclusive, hostPath)) return -f->error;
  return opened(inner().lockExclusive(hostPath), hostPath);
}

// Shares FsCall::sync with syncDirectory, so a fault without a path ending counts and hits both.
int FaultyFileSystem::syncFile(int handle) {
  if (const Fault* f = faultFor(FsCall::sync, pathOf(handle))) return -f->error;
  return inner().syncFile(handle);
}

int FaultyFileSystem::syncDirectory(const std::string& hostPath) {
  if (const Fault* f = faultFor(FsCall::sync, hostPath)) return -f->error;
  return inner().syncDirectory(hostPath);
}

// Does not go through faultFor, so it is neither counted nor refused. The made-up path still lets
// a test aim read, write or close faults at the null device, by direction.
int FaultyFileSystem::openNullDevice(bool forOutput) {
  return opened(inner().openNullDevice(forOutput), forOutput ? "NUL:output" : "NUL:input");
}

// Copies go through reads and writes, so that their faults and counts apply.
long FaultyFileSystem::copyBytes(int, int, std::size_t) { return -ENOSYS; }

long FaultyFileSystem::readBytes(int handle, char* buffer, std::size_t count) {
  // Noted before the fault check, so sizes of refused reads are included; writeBytes does the
  // same.
  readSizes_.push_back(count);
  if (const Fault* f = faultFor(FsCall::read, pathOf(handle))) return -f->error;
  return inner().readBytes(handle, buffer, count);
}

long FaultyFileSystem::writeBytes(int handle, const char* bytes, std::size_t count) {
  writeSizes_.push_back(count);
  if (const Fault* f = faultFor(FsCall::write, pathOf(handle))) {
    // A negative shortTo refuses the write outright. Otherwise the write is cut short: with
    // shortTo 3, a write of 10 bytes passes on 3 and a write of 2 passes whole. At 0 nothing
    // reaches the inner file system and the result is 0, not an error.
    if (f->shortTo < 0) return -f->error;
    const std::size_t part = std::min(count, static_cast<std::size_t>(f->shortTo));
    return part == 0 ? 0 : inner().writeBytes(handle, bytes, part);
  }
  return inner().writeBytes(handle, bytes, count);
}

int FaultyFileSystem::cutToZero(int handle) {
  if (const Fault* f = faultFor(FsCall::cut, pathOf(handle))) return -f->error;
  return inner().cutToZero(handle);
}

std::int64_t FaultyFileSystem::position(int handle) {
  if (const Fault* f = faultFor(FsCall::position, pathOf(handle))) return -f->error;
  return inner().position(handle);
}

std::int64_t FaultyFileSystem::seekTo(int handle, std::int64_t offset) {
  if (const Fault* f = faultFor(FsCall::seek, pathOf(handle))) return -f->error;
  return inner().seekTo(handle, offset);
}

// Counts as FsCall::seek, like seekTo, so both use up the same fault's window.
std::int64_t FaultyFileSystem::seekToEnd(int handle) {
  if (const Fault* f = faultFor(FsCall::seek, pathOf(handle))) return -f->error;
  return inner().seekToEnd(handle);
}

int FaultyFileSystem::closeFile(int handle) {
  // The handle is given back to the host even when the close is refused, so
  // a test never leaks one.
  const Fault* f = faultFor(FsCall::close, pathOf(handle));
  // Erased only after the fault lookup, which still needs the path; from here on the handle number
  // is free for another file.
  paths_.erase(handle);
  const int closed = inner().closeFile(handle);
  return f != nullptr ? -f->error : closed;
}

int FaultyFileSystem::visitDirectory(const std::string& hostPath, dos::EntryVisitor& visitor) {
  if (const Fault* f = faultFor(FsCall::listDirectory, hostPath)) return -f->error;
  return inner().visitDirectory(hostPath, visitor);
}

// On a fault `type` is left untouched, as are the output arguments of entryStatus, resolvePath and
// freeSpace.
int FaultyFileSystem::entryType(const std::string& hostPath, dos::HostEntry::Type& type) {
  if (const Fault* f = faultFor(FsCall::entryType, hostPath)) return -f->error;
  return inner().entryType(hostPath, type);
}

int FaultyFileSystem::entryStatus(const std::string& hostPath, dos::EntryStatus& status) {
  if (const Fault* f = faultFor(FsCall::entryStatus, hostPath)) return -f->error;
  return inner().entryStatus(hostPath, status);
}

int FaultyFileSystem::checkExecutable(const std::string& hostPath) {
  if (const Fault* f = faultFor(FsCall::checkExecutable, hostPath)) return -f->error;
  return inner().checkExecutable(hostPath);
}

int FaultyFileSystem::resolvePath(const std::string& hostPath, std::string& resolved) {
  if (const Fault* f = faultFor(FsCall::resolvePath, hostPath)) return -f->error;
  return inner().resolvePath(hostPath, resolved);
}

int FaultyFileSystem::removeFile(const std::string& hostPath) {
  if (const Fault* f = faultFor(FsCall::removeFile, hostPath)) return -f->error;
  return inner().removeFile(hostPath);
}

int FaultyFileSystem::createDirectory(const std::string& hostPath) {
  if (const Fault* f = faultFor(FsCall::createDirectory, hostPath)) return -f->error;
  return inner().createDirectory(hostPath);
}

// Counted and faulted as FsCall::createDirectory, so a test cannot tell the two apart by call
// kind.
int FaultyFileSystem::createPrivateDirectory(const std::string& hostPath) {
  if (const Fault* f = faultFor(FsCall::createDirectory, hostPath)) return -f->error;
  return inner().createPrivateDirectory(hostPath);
}

int FaultyFileSystem::removeDirectory(const std::string& hostPath) {
  if (const Fault* f = faultFor(FsCall::removeDirectory, hostPath)) return -f->error;
  return inner().removeDirectory(hostPath);
}

int FaultyFileSystem::freeSpace(const std::string& hostPath, std::uint64_t& bytes) {
  if (const Fault* f = faultFor(FsCall::freeSpace, hostPath)) return -f->error;
  return inner().freeSpace(hostPath, bytes);
}

// Matched and logged by the source path alone, as in replaceFile and renameNoReplace; an ending
// that fits only the target selects nothing.
int FaultyFileSystem::renameFile(const std::string& from, const std::string& to) {
  if (const Fault* f = faultFor(FsCall::renameFile, from)) return -f->error;
  return inner().renameFile(from, to);
}

int FaultyFileSystem::replaceFile(const std::string& from, const std::string& to) {
  if (const Fault* f = faultFor(FsCall::replaceFile, from)) return -f->error;
  return inner().replaceFile(from, to);
}

int FaultyFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  if (const Fault* f = faultFor(FsCall::renameNoReplace, from)) return -f->error;
  return inner().renameNoReplace(from, to);
}

}  // namespace corvelan::testsupport
