// The host's users and groups by number, from its user database with the
// reentrant calls (the run's threads may look them up at once).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvelan::dos {

struct HostUser {
  bool known = false;               // the database has the user
  std::string name;                 // its name; the number when unknown
  std::uint32_t primaryGroup = 0;   // when known
  std::vector<std::uint32_t> groups;  // its own and its supplementary groups; empty when unknown
};

HostUser hostUser(std::uint32_t user);

// The name of a user or group, or its number when the database has none.
std::string userName(std::uint32_t user);
std::string groupName(std::uint32_t group);

}  // namespace corvelan::dos
