// From qualified DOS names to host paths, and the listing of the files a
// wildcard pattern matches.
//
// Component by component, an existing host entry whose name equals the
// component ignoring case, and ignoring blanks at the end of the 8-character
// part and of the 3-character part, is the one meant. A new file gets the
// lower-case name with those blanks trimmed. Host entries whose names are not
// valid 8.3 names are invisible to DOS names and to wildcards. When two host
// entries have the same DOS name (EA4ABC.PMI and ea4abc.pmi), the one named
// as a new file would be (ea4abc.pmi) is meant, else the first of them in
// byte order of the host names; the others are invisible. Symbolic links are
// followed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/drives.h"
#include "dos/filesystem.h"
#include "dos/names.h"

namespace corvelan::dos {

// The DOS name a host entry is seen under ("EA4ABC.PMI": upper case, the
// blanks at the end of either part trimmed, "." only with an extension), or
// an empty text when the host name is no valid 8.3 name: empty parts, more
// than 8 or 3 characters, a second dot, a leading dot, a wildcard, "\" or a
// character that no DOS name may hold.
std::string dosNameOfHostEntry(std::string_view hostName);

// The DOS name a qualified component stands for, as the file system stores
// it: the blanks at the end of either part trimmed, "." only with an
// extension ("LOG." is LOG, "EA4ABC  .PMI" is EA4ABC.PMI); empty when the
// name part is only blanks.
std::string componentDosName(std::string_view component);

// The host name a new file of the component gets: lower case, the blanks at
// the end of either part trimmed, "." only with an extension.
std::string newHostName(std::string_view component);

struct HostName {
  std::string path;     // host path of the entry meant (existing or to be created)
  bool exists = false;  // an entry of that name exists
  HostEntry::Type type = HostEntry::Type::other;  // when it exists
};

// 0, or -ENOENT / -ENOTDIR (a directory on the way is missing or is no
// directory), -EINVAL (a last component whose name part is only blanks), or
// another -errno of the host. A missing last component is 0 with `exists`
// false; an empty last component (a name ending in "\", or "C:\") means
// the directory itself.
[[nodiscard]] int resolveHostName(FileSystem& fs, const Drives& drives, const QualifiedName& name, HostName& out);

// Same, for the directory that holds the last component of `name`.
[[nodiscard]] int resolveParentDirectory(FileSystem& fs, const Drives& drives, const QualifiedName& name,
                           std::string& hostDirectory);

// The host directory of the current directory of the current drive: 0, or
// -ENXIO for a drive without a mapping, or the refusal of the walk to it.
[[nodiscard]] int currentHostDirectory(FileSystem& fs, const Drives& drives, std::string& hostDirectory);

struct FoundFile {
  std::string dosName;   // "EA4ABC.PMI": upper case, blanks trimmed, "." only with an extension
  std::string hostPath;
  HostEntry::Type type = HostEntry::Type::other;
};

// Entries of the pattern's directory matching its last component, in name
// order (byte order of the upper-case NAME.EXT), regular files only unless
// `withDirectories`. 0 or -errno.
[[nodiscard]] int findFiles(FileSystem& fs, const Drives& drives, const QualifiedName& pattern,
              std::vector<FoundFile>& out, bool withDirectories = false);

// Same, in a host directory, for a last component `pattern` ("*.PMI"): the
// files COPY of that pattern in that directory takes, in the order it takes
// them.
[[nodiscard]] int findFilesIn(FileSystem& fs, const std::string& hostDirectory, std::string_view pattern,
                              std::vector<FoundFile>& out, bool withDirectories = false);

}  // namespace corvelan::dos
