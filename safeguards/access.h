// Who may read or change a host entry, told from its status: whether the
// BBS can read the mail.in handed over, and whether a run as root would
// execute or trust what another user can change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/filesystem.h"
#include "dos/hostusers.h"

namespace corvelan {

inline constexpr std::uint32_t kOwnerAndGroupRead = 0440;

// The groups of a user: its own and its supplementary ones.
std::vector<std::uint32_t> groupsOf(std::uint32_t user);
using GroupsOf = std::function<std::vector<std::uint32_t>(std::uint32_t)>;

// True when the user, a member of `groups`, may read the file: root
// always; its owner by the owner's bits, a member of its group by the
// group's, anyone else by the others'.
bool mayRead(const dos::EntryStatus& file, std::uint32_t user, const std::vector<std::uint32_t>& groups);
// True when the owner of `directory` and every member of its group may read
// the file.
bool readableByOwnerAndGroup(const dos::EntryStatus& file, const dos::EntryStatus& directory,
                             const GroupsOf& groups = groupsOf);

// What lets a user other than root change the entry: owned by another
// user, or writable by its group or by others (a directory with the sticky
// bit lets nobody replace or remove what others own in it, and is not
// counted). Empty when only root can.
std::string changeableByOthers(const dos::EntryStatus& entry);

// Permission bits as four octal digits.
std::string octal(std::uint32_t mode);

}  // namespace corvelan
