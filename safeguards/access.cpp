/*
 * Judges from an entry's owner, group and mode bits who may read it and whether a user other than
 * root can change it. readableByOwnerAndGroup puts the directory's owner through mayRead and then
 * tests one bit for the members of its group.
 */
#include "safeguards/access.h"

#include <algorithm>
#include <cstdio>

namespace corvelan {

std::vector<std::uint32_t> groupsOf(std::uint32_t user) { return dos::hostUser(user).groups; }

bool mayRead(const dos::EntryStatus& file, std::uint32_t user, const std::vector<std::uint32_t>& groups) {
  if (user == 0) return true;
  // The first class that fits decides alone: mode 0066 refuses the owner, though group and others
  // may read.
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
  if (entry.owner != 0) return "owned by user " + dos::userName(entry.owner);
  // Tested before the write bits, so that a directory of mode 01777 passes while a file of mode
  // 01666 does not.
  const bool sticky = entry.type == dos::HostEntry::Type::directory && (entry.mode & 01000) != 0;
  if (sticky) return std::string();
  if ((entry.mode & 0002) != 0) return "writable by others";
  if ((entry.mode & 0020) != 0) return "writable by group " + dos::groupName(entry.group);
  return std::string();
}

std::string octal(std::uint32_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

}  // namespace corvelan
