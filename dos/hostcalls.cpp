/*
 * Lists a host directory for a visitor and renames a file through a second link, both answering 0
 * or a negative errno.
 */
#include "dos/hostcalls.h"

#include <fcntl.h>

namespace corvelan::dos::host {

int visitHostDirectory(const std::string& hostPath, EntryVisitor& visitor) {
  const int fd = retried([&] { return ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return refusal();
  HostEntry e;
  return readEntries(fd, [&](int directory, const dirent& d, std::string_view name) {
    // Asked before the type is settled, so an unwanted link costs no fstatat.
    if (!visitor.wants(name)) return;
    // One HostEntry serves the whole walk, so a visitor that keeps an entry must copy it.
    e.name.assign(name);
    if (d.d_type == DT_REG) {
      e.type = HostEntry::Type::regular;
    } else if (d.d_type == DT_DIR) {
      e.type = HostEntry::Type::directory;
    } else if (d.d_type == DT_LNK || d.d_type == DT_UNKNOWN) {
      // Links are followed; one that leads nowhere is no file.
      struct stat st;
      e.type = fstatat(directory, d.d_name, &st, 0) == 0 ? typeOf(st.st_mode) : HostEntry::Type::other;
    } else {
      e.type = HostEntry::Type::other;
    }
    visitor.visit(e);
  });
}

int renameByLink(const std::string& from, const std::string& to, const LinkCalls& calls) {
  if (calls.link(from.c_str(), to.c_str()) < 0) return refusal();
  if (calls.unlink(from.c_str()) < 0) {
    // Taken before the second unlink, which may overwrite errno.
    const int r = refusal();
    calls.unlink(to.c_str());
    return r;
  }
  return 0;
}

}  // namespace corvelan::dos::host
