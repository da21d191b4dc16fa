// Files for tests on the real disk: a temporary directory that is removed
// with everything in it, and whole files written and read in one call.
#pragma once

#include <string>
#include <string_view>

namespace corvelan::testsupport {

// A new empty directory below $TMPDIR (else /tmp), "<prefix>-XXXXXX";
// removed with its contents when it goes out of scope, directories made
// writable first, whatever a test did to them.
class TempDirectory {
 public:
  explicit TempDirectory(std::string_view prefix = "corvelan");
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string path(std::string_view relative) const { return path_ + "/" + std::string(relative); }

 private:
  std::string path_;
};

// The bytes of a file, or "<missing>" when it cannot be read.
std::string readFile(const std::string& path);
// Writes the file whole, making the directories above it; throws when it
// cannot.
void writeFile(const std::string& path, std::string_view bytes);

// Whether anything, a dangling link included, has this path.
bool pathExists(const std::string& path);

}  // namespace corvelan::testsupport
