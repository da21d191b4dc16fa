// A temporary directory mapped as drive C: for tests, removed with its
// contents when the test ends.
#pragma once

#include <string>
#include <string_view>

#include "dos/drives.h"
#include "testsupport/temp_directory.h"

namespace corvelan::testsupport {

class TempDrive {
 public:
  TempDrive();
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  dos::Drives& drives() { return drives_; }
  const std::string& root() const { return directory_.path(); }
  std::string path(std::string_view relative) const;  // host path below C:, "/" separated

  void write(std::string_view relative, std::string_view bytes) const;
  std::string read(std::string_view relative) const;  // "<missing>" when there is no such file
  bool exists(std::string_view relative) const;
  void makeDirectory(std::string_view relative) const;

 private:
  TempDirectory directory_;  // first: the drive table is made from it
  dos::Drives drives_;
};

}  // namespace corvelan::testsupport
