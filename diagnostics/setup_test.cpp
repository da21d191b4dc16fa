// The partner stations --setup takes from forward.sys: blocks, include
// files in DOS and Linux spelling, blocks that forward into a file.
#include "diagnostics/setup.h"

#include <gtest/gtest.h>

#include "testsupport/memory_filesystem.h"

namespace corvelan {
namespace {

using testsupport::MemoryFileSystem;

TEST(SetupPartners, BlocksOfForwardSysAndItsIncludeFiles) {
  MemoryFileSystem fs;
  fs.write("/etc/fbb/forward.sys",
           "# comment\n"
           "A EA1BBS\r\n  P A\r\n  B EA1BBS\r\n--------\r\n"  // CR LF, as on DOS
           "< fwd/ea7xyz.fwd\n"
           "< FWD\\F6ABC\n"          // DOS spelling, another case on the host
           "< fwd/amsat.fwd\n"
           "< fwd/missing.fwd\n"
           "< /etc/fbb/fwd/again.fwd\n"
           "\ta  eb3xyz-2 \n P B\n----\n");  // lower case, an SSID, blanks
  fs.write("/etc/fbb/fwd/ea7xyz.fwd", "A EA7XYZ\n  IF 00-06\n  B EA7XYZ\n  ENDIF\n--\n");
  fs.write("/etc/fbb/fwd/f6abc", "A F6ABC\n--------\n");
  fs.write("/etc/fbb/fwd/amsat.fwd", "A AMSAT\n  P @\n  C /var/amsat.txt\n--------\n");
  fs.write("/etc/fbb/fwd/again.fwd", "A EA1BBS\n--------\n< fwd/again.fwd\n");  // a station twice, a loop
  std::vector<std::string> notes;
  const std::vector<std::string> partners = forwardingPartners(fs, "/etc/fbb/forward.sys", "/etc/fbb", notes);
  EXPECT_EQ(partners, (std::vector<std::string>{"EA1BBS", "EA7XYZ", "F6ABC", "EB3XYZ"}));
  EXPECT_EQ(notes, (std::vector<std::string>{"/etc/fbb/fwd/missing.fwd cannot be read: its partners are not listed",
                                             "include file /etc/fbb/fwd/again.fwd includes itself: read once"}));
}

// Include files that include each other many times over, and a long file,
// are read in a time that grows with their size, not with their depth.
TEST(SetupPartners, IncludeLoopsAndLongFilesAreReadOnce) {
  MemoryFileSystem fs;
  std::string includes;
  for (int i = 0; i < 40; ++i) includes += "< fwd/a\n< fwd/b\n";
  fs.write("/etc/fbb/forward.sys", includes);
  fs.write("/etc/fbb/fwd/a", "A EA1AAA\n----\n" + includes);
  std::string blocks;
  for (int i = 0; i < 200000; ++i) blocks += "A EB" + std::to_string(i) + "\n----\n";
  fs.write("/etc/fbb/fwd/b", blocks + includes);
  std::vector<std::string> notes;
  const std::vector<std::string> partners = forwardingPartners(fs, "/etc/fbb/forward.sys", "/etc/fbb", notes);
  ASSERT_EQ(partners.size(), 200001u);
  EXPECT_EQ(partners.front(), "EA1AAA");
  EXPECT_EQ(partners.back(), "EB199999");
  EXPECT_EQ(notes, (std::vector<std::string>{"include file /etc/fbb/fwd/a includes itself: read once",
                                             "include file /etc/fbb/fwd/b includes itself: read once"}));
}

}  // namespace
}  // namespace corvelan
