// The drive table of the DOS layer: which host directory is the root of each
// drive letter, the current drive, and one current directory per drive.
//
// A drive L: exists when the environment variable CORVELAN_DRIVE_<L> names a
// host directory. The table is kept in one place for the whole run; only
// commands change the current directories.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/environmentsettings.h"
#include "dos/filesystem.h"

namespace corvelan::dos {

// Environment variables of the exchange between the program and the command
// interpreter: the state handed to the interpreter, and the descriptor on
// which the interpreter reports its final state when it ends.
inline constexpr std::string_view kStateVariable = settings::kDosState;
inline constexpr std::string_view kReportFdVariable = settings::kReportFd;
// A host directory in which the command line's COPY writes no file over an
// entry that is there, not even one that appears while it copies (the
// hand-off into C:\FBB, where another tool may drop a mail.in).
inline constexpr std::string_view kNoReplaceVariable = settings::kNoReplace;
// "<target host path>/<name>": the command line's COPY writes that one
// target through the file of that name in the target's directory, which the
// run made (dos/filewriter.h, writeFileThrough).
inline constexpr std::string_view kWriteThroughVariable = settings::kWriteThrough;

class Drives {
 public:
  // Drive roots from the CORVELAN_DRIVE_<L> strings of `environment`
  // ("NAME=VALUE" strings). When `hostWorkingDirectory` lies inside a mapped
  // root, that drive is current and the path below the root is its current
  // directory (the longest root wins, links resolved through `fs`);
  // otherwise C: with its root.
  static Drives fromEnvironment(const std::vector<std::string>& environment,
                                const std::string& hostWorkingDirectory, FileSystem& fs = hostFileSystem());

  bool isMapped(char drive) const;           // 'A'..'Z'
  const std::string& root(char drive) const;  // host path, no trailing '/'
  char currentDrive() const { return current_; }
  void setCurrentDrive(char drive);

  // Current directory of a drive below its root, as the qualified name holds
  // it without drive and leading "\": "" for the root, else e.g. "FBB\STATS".
  const std::string& currentDirectory(char drive) const;
  void setCurrentDirectory(char drive, std::string directory);

  // The state as one text, "C;A=;C=FBB\STATS" (current drive, then each
  // mapped drive's directory), and its reading back; malformed or unmapped
  // parts are ignored.
  std::string stateText() const;
  void applyStateText(std::string_view state);

 private:
  std::array<std::string, 26> roots_{};
  std::array<bool, 26> mapped_{};
  std::array<std::string, 26> directories_{};
  char current_ = 'C';
};

// The DOS name of the host file `hostPath` ("C:\COMMAND.COM"): the drive
// whose root holds it (the longest root; when the path as written lies below
// none, its directory with links resolved through `fs`), then each directory
// and the file's own name as DOS names. Empty when it lies on no mapped
// drive or a component has no DOS name. A relative path is taken from the
// host working directory `hostWorkingDirectory`.
std::string dosNameOfHostFile(const Drives& drives, std::string_view hostPath, const std::string& hostWorkingDirectory,
                              FileSystem& fs = hostFileSystem());

}  // namespace corvelan::dos
