// The diagnostics' view of a partner name must be stage 5's: the partner
// field of the SP line and whether the name gets a message at all.
#include "diagnostics/diagnose.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "dos/filesystem.h"
#include "stats/records.h"
#include "testsupport/temp_drive.h"
#include "textio/channels.h"

namespace corvelan {
namespace {

// The field stage 5 reads back from a record written for `name`.
std::string stageField(testsupport::TempDrive& drive, const std::string& name) {
  ChannelTable channels(dos::hostFileSystem(), drive.drives());
  channels.openForWriting(2, "STATUS.SYS");
  writePartnerRecord(channels, 2, PartnerRecord{name, 7, 3456, 789});
  channels.closeAllChannels();
  channels.openForReading(1, "STATUS.SYS");
  const std::string field = trimLeadingBlanks(leftPart(channels.readField(1), 8));
  channels.closeAllChannels();
  return field;
}

TEST(MessageField, SameAsThePartnerMessages) {
  testsupport::TempDrive drive;
  std::mt19937 random(3);
  const std::string bytes = "EA4 ,-7b";
  for (int round = 0; round < 300; ++round) {
    std::string name;
    const int length = std::uniform_int_distribution<int>(1, 16)(random);
    for (int i = 0; i < length; ++i) name += bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random)];
    if (name.find_first_not_of(' ') == std::string::npos) continue;  // stage 5 reads no field from a blank line
    const std::string field = stageField(drive, name);
    const MessageField m = messageFieldOf(name);
    EXPECT_EQ(m.field, field) << '"' << name << '"';
    EXPECT_EQ(m.getsMessage, field.size() < 4 || field[3] != ' ') << '"' << name << '"';
  }
}

TEST(MessageField, WhatBecomesOfAName) {
  struct Case {
    std::string name, field;
    bool getsMessage, refused;
  };
  const Case cases[] = {
      {"EA4ABC", "EA4ABC  ", true, false},   {"F6A", "F6A     ", false, false},
      {"EA4ABC-12", "EA4ABC-1", true, true}, {" EA4ABC", "EA4ABC  ", true, false},
      {"A,B", "A", true, false},             {"EA1BBS-7", "EA1BBS-7", true, true},
  };
  for (const Case& c : cases) {
    const MessageField m = messageFieldOf(c.name);
    EXPECT_EQ(m.field, c.field) << c.name;
    EXPECT_EQ(m.getsMessage, c.getsMessage) << c.name;
    EXPECT_EQ(m.refusedByBbs, c.refused) << c.name;
  }
}

}  // namespace
}  // namespace corvelan
