// The host's files as corvelan-logreport sees them: the parts of a path, a
// directory's regular files, a file read in blocks or whole, and the report
// written. Nothing else in corvelan-logreport calls the host's file
// services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvelan::logreport {

// What a path leads to, links followed.
enum class PathKind { missing, directory, other };
PathKind kindOf(const std::string& path);

// The last component of a path, and the directory that holds it ("." for a
// path of one component).
std::string fileNameOf(const std::string& path);
std::string directoryOf(const std::string& path);

// The same file whatever path leads to it: the path made absolute, its
// links and "." and ".." resolved as far as it exists; the path itself when
// that cannot be done.
std::string canonicalPath(const std::string& path);

struct DirectoryFile {
  std::string name;  // as the directory holds it
  std::string path;  // the directory's path with the name
};

// The regular files (links followed) of `directory` whose names `wants`
// takes, in the directory's order. False when the directory cannot be
// read; `error` tells why.
bool regularFilesIn(const std::string& directory, const std::function<bool(const std::string&)>& wants,
                    std::vector<DirectoryFile>& files, std::string& error);

// A host file open for reading from its start.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  bool opened() const { return file_ != nullptr; }
  int openError() const { return openError_; }  // the errno of a failed open
  // Up to `size` bytes into `buffer`: 0 at the end, or after a failure.
  std::size_t read(char* buffer, std::size_t size);
  bool failed() const;  // a read failed

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  int openError_ = 0;
};

// The whole file; false when it cannot be read, errno telling why.
bool readWholeFile(const std::string& path, std::string& text);

// The report written to the file `path` (created or cut; a symbolic link at
// its name is refused, never written through), or to standard output when
// `path` is empty. False on a failure, `error` telling where and why.
bool writeReport(const std::string& path, const std::string& text, std::string& error);

// The path as given when it exists, else the entry of its directory whose
// name is the same but for case (as the DOS layer finds a name).
std::string pathInAnyCase(const std::string& path);

// What tells a file from the same name given another file, or the same file
// written since: its device and inode, its size and its times of change.
struct FileIdentity {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  std::int64_t changedSeconds = 0, changedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A station file read whole, refused when it is a link or no regular file
// (or larger than `limit`); `error` tells why. `identity` is the file's as
// it was when the reading began.
bool readStationFile(const std::string& path, std::size_t limit, std::string& text, std::string& error,
                     FileIdentity* identity = nullptr);

// The name the temporary of a station file's replacement begins with, in
// the file's own directory (no DOS name reaches a host name with a leading
// dot). Its writer holds an exclusive lock (flock) on it while it is there,
// so that one a stopped writer left is told from one being written.
inline constexpr std::string_view kTitleTemporaryPrefix = ".corvelan-title.";

enum class Replaced {
  yes,        // the file has the new bytes
  changed,    // it is no longer the file that was read: left as it is
  stopped,    // a stop (SIGTERM, SIGHUP) was noted: left as it was
  refused,    // a host call failed: left as it was, `error` tells why
};

// The file at `path` replaced in one step by `text`: a new file beside it,
// with its owner and mode, synced, renamed over it, the directory synced.
// Just before the rename the file at `path` is compared with `read` (when
// given): when its identity differs, someone wrote it since it was read,
// and it is left as they left it. `beforeCompare`, when given, runs once the
// new file is written, before the last look for a stop and that
// comparison. Whatever the outcome but `yes`, no temporary is
// left and the file is as it was.
Replaced replaceStationFile(const std::string& path, const std::string& text, std::string& error,
                            const FileIdentity* read = nullptr, const std::function<void()>& beforeCompare = {});

}  // namespace corvelan::logreport
