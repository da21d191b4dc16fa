// Who may read the mail.in handed over, and what a run as root counts as
// changeable by another user.
#include "safeguards/access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvelan {
namespace {

dos::EntryStatus entry(std::uint32_t owner, std::uint32_t group, std::uint32_t mode,
                       dos::HostEntry::Type type = dos::HostEntry::Type::regular) {
  dos::EntryStatus status;
  status.owner = owner;
  status.group = group;
  status.mode = mode;
  status.type = type;
  return status;
}

TEST(Access, WhoMayRead) {
  struct Case {
    std::uint32_t mode;
    std::uint32_t user;
    std::vector<std::uint32_t> groups;
    bool reads;
  };
  // The file is user 1000's, group 100's.
  const Case cases[] = {
      {0600, 1000, {}, true},        {0200, 1000, {}, false},
      {0066, 1000, {100}, false},    // the owner goes by the owner's bits only
      {0640, 1001, {100}, true},     {0604, 1001, {100}, false},  // a member by the group's
      {0604, 1001, {200}, true},     {0640, 1001, {200}, false},  // anyone else by the others'
      {0000, 0, {}, true},           // root
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mayRead(entry(1000, 100, c.mode), c.user, c.groups), c.reads) << std::oct << c.mode << " " << c.user;
  }
}

TEST(Access, TheBbsReadsByTheOwnerAndTheGroupOfItsDirectory) {
  // C:\FBB is user 1001's (in groups 100 and 300), group 300's.
  const dos::EntryStatus bbs = entry(1001, 300, 0775, dos::HostEntry::Type::directory);
  const GroupsOf groups = [](std::uint32_t) { return std::vector<std::uint32_t>{100, 300}; };
  struct Case {
    std::uint32_t owner, group, mode;
    bool readable;
  };
  const Case cases[] = {
      {1000, 300, 0640, true},   // the run's file in C:\FBB's group, as the hand-off makes it
      {1000, 300, 0600, false},  // umask 077 left as it was
      {1000, 100, 0640, false},  // the owner reads it by group 100, the members of 300 do not
      {1000, 100, 0644, true},   // others may read it
      {1001, 300, 0440, true},   // C:\FBB's owner made it
      {1001, 300, 0400, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readableByOwnerAndGroup(entry(c.owner, c.group, c.mode), bbs, groups), c.readable)
        << c.owner << ":" << c.group << " " << std::oct << c.mode;
  }
}

TEST(Access, ChangeableByOthers) {
  using Type = dos::HostEntry::Type;
  struct Case {
    dos::EntryStatus status;
    std::string why;  // a prefix; empty: only root can change it
  };
  const Case cases[] = {
      {entry(0, 0, 0755, Type::directory), ""},
      {entry(0, 0, 0644), ""},
      {entry(0, 0, 0700, Type::directory), ""},
      {entry(1000, 0, 0755, Type::directory), "owned by user "},
      {entry(1000, 0, 0400), "owned by user "},
      {entry(0, 100, 0775, Type::directory), "writable by group "},
      {entry(0, 0, 0664), "writable by group "},
      {entry(0, 0, 0757, Type::directory), "writable by others"},
      {entry(0, 0, 0777, Type::directory), "writable by others"},
      {entry(0, 0, 01777, Type::directory), ""},    // like /tmp
      {entry(0, 100, 01775, Type::directory), ""},
      {entry(0, 0, 01666), "writable by others"},    // the sticky bit means nothing on a file
  };
  for (const Case& c : cases) {
    const std::string why = changeableByOthers(c.status);
    if (c.why.empty()) {
      EXPECT_EQ(why, "") << std::oct << c.status.mode;
    } else {
      EXPECT_EQ(why.rfind(c.why, 0), 0u) << std::oct << c.status.mode << ": " << why;
    }
  }
}

}  // namespace
}  // namespace corvelan
