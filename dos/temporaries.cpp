/*
 * Lists a directory once, then filters, locks and deletes its leftover copies one by one.
 */
#include "dos/temporaries.h"

#include <vector>

#include "dos/uniquefd.h"

namespace corvelan::dos {

int removeLeftTemporaries(FileSystem& fs, const std::string& directory) {
  std::vector<HostEntry> entries;
  if (fs.listDirectory(directory, entries) < 0) return 0;
  int removed = 0;
  for (const HostEntry& e : entries) {
    if (e.type != HostEntry::Type::regular || !e.name.starts_with(kCopyTemporaryPrefix)) continue;
    const std::string path = directory + "/" + e.name;
    // Any nonzero answer skips the entry before it is locked.
    if (fs.isSymbolicLink(path) != 0) continue;
    const UniqueFd held(fs, fs.lockExclusive(path));
    // `held` closes only after this, so the file goes while still locked.
    if (held && fs.removeFile(path) == 0) ++removed;
  }
  return removed;
}

}  // namespace corvelan::dos
