// The partner stations --setup takes from forward.sys: blocks, include
// files in DOS and Linux spelling, blocks that forward into a file; what
// it refuses before it makes anything, and what it leaves out of the
// station's files.
#include "diagnostics/setup.h"

#include <gtest/gtest.h>

#include "diagnostics/bbsfiles.h"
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

// A BBS configured in /etc/fbb (data in /var/fbb), the station at /srv/C.
struct SetupFixture {
  SetupFixture() {
    fs.makeDirectory("/var/fbb/log");
    fs.makeDirectory("/srv");
  }
  int setUp(std::string& told, std::uint32_t user = 1000, const std::string& conf = "/etc/fbb/fbb.conf") {
    testing::internal::CaptureStderr();
    const int status = setUpStation(fs, {"CORVELAN_DRIVE_C=/srv/C"}, conf, "/usr/bin/corvelan-command", user);
    told = testing::internal::GetCapturedStderr();
    return status;
  }
  bool made(const std::string& path) {
    dos::EntryStatus status;
    return fs.entryStatus(path, status) == 0;
  }
  testsupport::MemoryFileSystem fs;
};

constexpr std::string_view kConfig = "data = /var/fbb\ncallsign = EA4BBS.MAD.ESP.EU\n";

// What --setup refuses, each before it makes anything: the problem names
// the file, and the line as it is.
TEST(SetupRefuses, BeforeItMakesAnything) {
  const std::string big(kBbsFileLimit + 1, '#');
  struct Case {
    std::string name;
    std::string conf;       // fbb.conf; "-": none
    std::string forward;    // forward.sys
    std::string include;    // fwd/more, which forward.sys includes when it is not empty
    std::string problem;    // the start of the first problem line
  };
  const Case cases[] = {
      {"no fbb.conf", "-", "", "",
       "corvelan: problem: the station is made from the BBS's fbb.conf, and /etc/fbb/fbb.conf cannot be read: No such "
       "file or directory; name it: corvelan --setup --config FILE\n"},
      {"fbb.conf past the limit", big, "", "",
       "corvelan: problem: the station is made from the BBS's fbb.conf, and /etc/fbb/fbb.conf is 16777217 bytes, more "
       "than the 16 MiB any configuration file of the BBS holds: it is not read; name it"},
      {"no callsign line", "data = /var/fbb\n", "", "", "corvelan: problem: /etc/fbb/fbb.conf has no \"callsign =\" line"},
      {"an empty callsign", "data = /var/fbb\n# the station\n  callsign =  \r\n", "", "",
       "corvelan: problem: /etc/fbb/fbb.conf line 3 \"callsign =\" names no callsign (3 to 6 letters and digits before "
       "the first dot, a letter and a digit among them): set the station's callsign there"},
      {"batch text in the callsign", "callsign = EA4BBS>NUL.MAD\ndata = /var/fbb\n", "", "",
       "corvelan: problem: /etc/fbb/fbb.conf line 1 \"callsign = EA4BBS>NUL.MAD\" names no callsign"},
      {"a line end in the callsign", "callsign = EA4\rDEL *.*\ndata = /var/fbb\n", "", "",
       "corvelan: problem: /etc/fbb/fbb.conf line 1 \"callsign = EA4\\rDEL *.*\" names no callsign"},
      {"no letter", "callsign = 12345\ndata = /var/fbb\n", "", "",
       "corvelan: problem: /etc/fbb/fbb.conf line 1 \"callsign = 12345\" names no callsign"},
      {"too long", "callsign = EA4BBSX\ndata = /var/fbb\n", "", "",
       "corvelan: problem: /etc/fbb/fbb.conf line 1 \"callsign = EA4BBSX\" names no callsign"},
      {"an include past the limit", std::string(kConfig), "A EA1BBS\n--\n< fwd/more\n", big,
       "corvelan: problem: /etc/fbb/fwd/more is 16777217 bytes, more than the 16 MiB any configuration file of the BBS "
       "holds: it is not read; nothing was made\n"},
  };
  for (const Case& c : cases) {
    SetupFixture f;
    if (c.conf != "-") f.fs.write("/etc/fbb/fbb.conf", c.conf);
    f.fs.write("/etc/fbb/forward.sys", c.forward);
    if (!c.include.empty()) f.fs.write("/etc/fbb/fwd/more", c.include);
    std::string told;
    EXPECT_EQ(f.setUp(told), 1) << c.name;
    // The first problem, and before it no "made:".
    EXPECT_NE(told.find(c.problem), std::string::npos) << c.name << "\n" << told;
    EXPECT_EQ(told.find(c.problem), told.find("corvelan: problem: ")) << c.name << "\n" << told;
    EXPECT_FALSE(f.made("/srv/C")) << c.name;
  }
}

// Root's --setup for a BBS of another user makes nothing and gives the
// commands that make C:'s directory that user's, whether it is missing or
// root's, and run it as that user.
TEST(SetupRefuses, RootForABbsOfAnotherUser) {
  for (const bool there : {false, true}) {
    SetupFixture f;
    f.fs.write("/etc/fbb/fbb.conf", std::string(kConfig));
    f.fs.write("/etc/fbb/forward.sys", "A EA7XYZ\n--\n");
    f.fs.setOwner("/var/fbb", 65534, 65534, 0755);  // nobody's
    if (there) f.fs.makeDirectory("/srv/C");  // root's
    std::string told;
    EXPECT_EQ(f.setUp(told, 0), 1) << there;
    EXPECT_NE(told.find("so the station must be that user's, and the job run as it (C:\\ made that user's first, "
                        "since it makes C:\\FBB there): install -d -o nobody '/srv/C' && runuser -u nobody -- env "
                        "CORVELAN_DRIVE_C='/srv/C' corvelan --setup --config '/etc/fbb/fbb.conf'\n"),
              std::string::npos)
        << there << "\n" << told;
    EXPECT_EQ(f.made("/srv/C"), there);
  }
}

// A forward.sys partner with a byte no station file should hold is left
// out of STATUS.2SA, the line named; a path of fbb.conf that a batch line
// would run or redirect stays out of STATUS.BAT.
TEST(SetupWrites, NoBatchTextAndNoControlBytes) {
  for (const std::string directory : {"/etc/fbb", "/etc/f|b", "/etc/f%PATH%", "/etc/x>y", "/etc/f\nDEL *.*"}) {
    SetupFixture f;
    const std::string conf = directory + "/fbb.conf";
    f.fs.write(conf, std::string(kConfig));
    f.fs.write(directory + "/forward.sys", "A EA1\x1B" "BB\n--\nA EA2\x01X\n--\nA EB1\xA7Z\n--\nA EA7XYZ\n--");
    std::string told;
    f.setUp(told, 1000, conf);  // (no link on this file system: exit 1 for them)
    SCOPED_TRACE(told);
    EXPECT_EQ(f.fs.read("/srv/C/FBB/STATS/STATUS.2SA").substr(0, 8), "EA7XYZ\r\n");
    EXPECT_EQ(f.fs.read("/srv/C/FBB/STATS/STATUS.2SA").size(), 12u);
    for (const std::string line : {"line 1 \"A EA1\\x1BBB\"", "line 3 \"A EA2\\x01X\"", "line 5 \"A EB1\\xA7Z\""}) {
      EXPECT_NE(told.find("/forward.sys " + line + ": its partner holds a byte below 0x20 or above "
                          "0x7E: left out of STATUS.2SA\n"),
                std::string::npos)
          << line;
    }
    const std::string batch = f.fs.read("/srv/C/FBB/STATS/STATUS.BAT");
    const bool plain = directory != "/etc/fbb";
    EXPECT_EQ(batch.substr(0, batch.find("\r\nREM LOG.T")),
              plain ? "@ECHO OFF\r\nREM Made by corvelan --setup." : "@ECHO OFF\r\nREM Made by corvelan --setup from " + conf + ".");
    EXPECT_EQ(told.find("STATUS.BAT's comment names no path") != std::string::npos, plain);
  }
}

// As root, STATUS.2SA is no more readable than the files its partner
// lines came from.
TEST(SetupWrites, RootsPartnerListNoMoreReadableThanItsSources) {
  struct Case {
    std::uint32_t user;
    std::uint32_t mode, group;  // of the include file
    std::uint32_t list;         // STATUS.2SA's mode
  };
  const Case cases[] = {
      {0, 0644, 0, 0644}, {0, 0600, 0, 0600}, {0, 0640, 0, 0640}, {0, 0640, 27, 0600}, {0, 0604, 27, 0644},
      {1000, 0600, 0, 0644},  // a user's own: the mode it always had
  };
  for (const Case& c : cases) {
    SetupFixture f;
    f.fs.write("/etc/fbb/fbb.conf", std::string(kConfig));
    f.fs.write("/etc/fbb/forward.sys", "A EA1BBS\n--\n< fwd/secret\n");
    f.fs.write("/etc/fbb/fwd/secret", "A EA7XYZ\n--\n");
    f.fs.setOwner("/etc/fbb/fwd/secret", 0, c.group, c.mode);
    f.fs.setOwner("/var/fbb", c.user, 0, 0755);
    std::string told;
    f.setUp(told, c.user);
    dos::EntryStatus status;
    ASSERT_EQ(f.fs.entryStatus("/srv/C/FBB/STATS/STATUS.2SA", status), 0) << told;
    EXPECT_EQ(status.mode, c.list) << c.user << " " << std::oct << c.mode << " " << c.group;
  }
}

}  // namespace
}  // namespace corvelan
