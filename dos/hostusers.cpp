/*
 * Resolves user and group numbers through the C library's reentrant passwd and group calls.
 * hostUser and groupName each wrap their call in a lambda for lookUp, which handles the growing
 * buffer; userName keeps only the name of what hostUser returns.
 */
#include "dos/hostusers.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

namespace corvelan::dos {

namespace {

// Calls lookup(entry, buffer, size, found) with a buffer grown while the
// entry does not fit; true when it found one.
template <class Entry, class Lookup>
bool lookUp(Entry& entry, std::vector<char>& buffer, Lookup lookup) {
  buffer.resize(1024);
  for (;;) {
    Entry* found = nullptr;
    const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
    // Sizes run 1024, 4096, 16384 and so on to 1048576; ERANGE at that last size ends the loop as
    // not found.
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    return error == 0 && found != nullptr;
  }
}

}  // namespace

HostUser hostUser(std::uint32_t user) {
  HostUser out;
  passwd entry{};
  // Must outlive the use of entry: entry.pw_name points into it.
  std::vector<char> buffer;
  if (!lookUp(entry, buffer, [user](passwd* e, char* b, std::size_t n, passwd** f) {
        return ::getpwuid_r(static_cast<uid_t>(user), e, b, n, f);
      })) {
    out.name = std::to_string(user);
    return out;
  }
  out.known = true;
  out.name = entry.pw_name;
  out.primaryGroup = entry.pw_gid;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // When 64 slots are too few, the call fails and leaves the needed number in count, which sizes
  // the second try.
  if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) count = 0;
  }
  out.groups.assign(groups.begin(), groups.begin() + count);
  if (out.groups.empty()) out.groups.push_back(entry.pw_gid);
  return out;
}

std::string userName(std::uint32_t user) { return hostUser(user).name; }

std::string groupName(std::uint32_t group) {
  struct group entry {};
  std::vector<char> buffer;
  if (lookUp(entry, buffer, [group](struct group* e, char* b, std::size_t n, struct group** f) {
        return ::getgrgid_r(static_cast<gid_t>(group), e, b, n, f);
      })) {
    return entry.gr_name;
  }
  return std::to_string(group);
}

}  // namespace corvelan::dos
