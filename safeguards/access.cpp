#include "safeguards/access.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace corvelan {

std::vector<std::uint32_t> groupsOf(std::uint32_t user) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) count = 0;
  }
  return std::vector<std::uint32_t>(groups.begin(), groups.begin() + count);
}

bool mayRead(const dos::EntryStatus& file, std::uint32_t user, const std::vector<std::uint32_t>& groups) {
  if (user == 0) return true;
  if (file.owner == user) return (file.mode & 0400) != 0;
  if (std::find(groups.begin(), groups.end(), file.group) != groups.end()) return (file.mode & 0040) != 0;
  return (file.mode & 0004) != 0;
}

bool readableByOwnerAndGroup(const dos::EntryStatus& file, const dos::EntryStatus& directory, const GroupsOf& groups) {
  if (!mayRead(file, directory.owner, groups(directory.owner))) return false;
  // A member of the group who owns the file reads it by the owner's bits.
  return (file.mode & (file.group == directory.group ? 0040 : 0004)) != 0;
}

std::string changeableByOthers(const dos::EntryStatus& entry) {
  if (entry.owner != 0) return "owned by user " + userName(entry.owner);
  const bool sticky = entry.type == dos::HostEntry::Type::directory && (entry.mode & 01000) != 0;
  if (sticky) return std::string();
  if ((entry.mode & 0002) != 0) return "writable by others";
  if ((entry.mode & 0020) != 0) return "writable by group " + groupName(entry.group);
  return std::string();
}

std::string userName(std::uint32_t user) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
  return std::to_string(user);
}

std::string groupName(std::uint32_t group) {
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->gr_name;
  return std::to_string(group);
}

std::string octal(std::uint32_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

}  // namespace corvelan
