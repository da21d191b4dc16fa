// A throwaway station tree for tests on the real disk: a temporary
// directory mapped as drive C: with FBB\STATS and FBB\SYSTEM\LOG, and the
// built interpreter installed as C:\COMMAND.COM. Removed with everything in
// it when it goes out of scope.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/temp_directory.h"

namespace corvelan::testsupport {

// The directory of the built executables (CORVELAN_BUILD_DIR).
std::string buildDirectory();

// `environment`, with FBBCONF naming fbb.conf in `directory` (there or not)
// when it names none: no program a test starts reads the machine's own
// /etc/ax25/fbb/fbb.conf.
std::vector<std::string> withOwnBbsConfig(std::vector<std::string> environment, const std::string& directory);

class StationTree {
 public:
  StationTree();
  StationTree(const StationTree&) = delete;
  StationTree& operator=(const StationTree&) = delete;

  const std::string& root() const { return root_; }  // host directory of C:
  std::string path(std::string_view relative) const;  // host path below C:

  void write(std::string_view relative, std::string_view bytes) const;
  std::string read(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  // The host name in directory `dir` (below C:) equal to `name` ignoring
  // case, or an empty text.
  std::string find(std::string_view dir, std::string_view name) const;
  // Contents of that file, or "<missing>".
  std::string readDos(std::string_view dir, std::string_view name) const;
  void remove(std::string_view relative) const;
  void makeDirectory(std::string_view relative) const;
  // Names in a directory below C:, sorted.
  std::vector<std::string> list(std::string_view relative) const;
  // Every regular file below C: with its contents (links not followed).
  std::map<std::string, std::string> snapshot() const;

 private:
  TempDirectory top_;  // C: is its subdirectory "C", so "../x" stays inside
  std::string root_;
};

// CR LF line ends for a text written with "\n".
std::string dosText(std::string_view text);

}  // namespace corvelan::testsupport
