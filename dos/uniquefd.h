// A handle of a FileSystem that is closed when it goes out of scope, and a
// file under a temporary name that is removed unless it was kept, so no way
// out of a function (an early return, a failure, memory that cannot be had)
// leaves a file open or a temporary file behind.
//
//   UniqueFd in(fs, fs.openForReading(path));
//   if (!in) return in.error();
//   fs.readBytes(in.get(), buffer, size);
#pragma once

#include <string>
#include <utility>

#include "dos/filesystem.h"

namespace corvelan::dos {

class UniqueFd {
 public:
  UniqueFd() = default;
  // Takes a handle, or the refusal (a negated errno) an open returned.
  UniqueFd(FileSystem& fs, int handleOrRefusal) : fs_(&fs), handle_(handleOrRefusal) {}
  ~UniqueFd() { close(); }
  UniqueFd(UniqueFd&& other) noexcept
      : fs_(other.fs_), handle_(std::exchange(other.handle_, kNone)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      close();
      fs_ = other.fs_;
      handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  explicit operator bool() const { return handle_ >= 0; }
  int get() const { return handle_; }
  // The refusal of the open (a negated errno), or 0 when it is open.
  int error() const { return handle_ >= 0 || handle_ == kNone ? 0 : handle_; }

  // Closes now; 0 or the refusal of the close. Closing twice does nothing.
  int close() {
    if (handle_ < 0) return 0;
    return fs_->closeFile(std::exchange(handle_, kNone));
  }
  // Gives the handle up without closing it.
  int release() { return std::exchange(handle_, kNone); }

 private:
  static constexpr int kNone = -1 - 4096;  // below every negated errno
  FileSystem* fs_ = nullptr;
  int handle_ = kNone;
};

// Declare it before the UniqueFd of the file, so the handle is closed
// before the file goes.
//
//   TemporaryFile written(fs);
//   UniqueFd out(fs, fs.createTemporary(path, mode));
//   if (!out) return out.error();
//   written.name(path);
//   ... write, close, rename into place ...
//   written.keep();
class TemporaryFile {
 public:
  explicit TemporaryFile(FileSystem& fs) : fs_(fs) {}
  ~TemporaryFile() {
    // A temporary no name of the station's leads to; one that cannot be
    // removed is what the writers' cleaning of left temporaries is for.
    if (!kept_ && !path_.empty()) (void)fs_.removeFile(path_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void name(std::string hostPath) { path_ = std::move(hostPath); }
  void keep() { kept_ = true; }  // it has taken its place, or is wanted

 private:
  FileSystem& fs_;
  std::string path_;
  bool kept_ = false;
};

}  // namespace corvelan::dos
