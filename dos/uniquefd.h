// A handle of a FileSystem that is closed when it goes out of scope, so no
// way out of a function leaves a file open.
//
//   UniqueFd in(fs, fs.openForReading(path));
//   if (!in) return in.error();
//   fs.readBytes(in.get(), buffer, size);
#pragma once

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

}  // namespace corvelan::dos
