// A temporary directory mapped as drive C: for tests, removed with its
// contents when the test ends.
#pragma once

#include <string>
#include <string_view>

#include "dos/drives.h"

namespace corvelan::testsupport {

class TempDrive {
 public:
  TempDrive();
  ~TempDrive();
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  dos::Drives& drives() { return drives_; }
  const std::string& root() const { return root_; }
  std::string path(std::string_view relative) const;  // host path below C:, "/" separated

  void write(std::string_view relative, std::string_view bytes) const;
  std::string read(std::string_view relative) const;  // "<missing>" when there is no such file
  bool exists(std::string_view relative) const;
  void makeDirectory(std::string_view relative) const;

 private:
  std::string root_;
  dos::Drives drives_;
};

}  // namespace corvelan::testsupport
