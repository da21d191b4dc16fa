/*
 * Checks name qualifying and pattern matching against tables of literal cases. The qualifying
 * table goes through qualified, which turns a thrown RunError into text, so accepted and refused
 * names are compared the same way. Relative names start from the current directories that
 * testDrives sets up.
 */
#include "dos/names.h"

#include <gtest/gtest.h>

#include "base/failure.h"

namespace corvelan::dos {
namespace {

// C: stands in \FBB\STATS, D: in its root; no other drive is mapped.
Drives testDrives() {
  Drives drives = Drives::fromEnvironment({"CORVELAN_DRIVE_C=/nowhere/c", "CORVELAN_DRIVE_D=/nowhere/d"}, "/");
  // Given without a backslash at either end: qualifyNameOrRefuse puts one before and one after it.
  drives.setCurrentDirectory('C', "FBB\\STATS");
  return drives;
}

// The qualified text, or "!<failure number>".
std::string qualified(std::string_view name) {
  try {
    return qualifyName(name, testDrives()).text;
  } catch (const RunError& e) {
    return "!" + std::to_string(e.failure().number);
  }
}

TEST(QualifyName, Table) {
  struct Case {
    std::string name;
    std::string text;
  };
  // "!64" stands for a bad name and "!68" for a drive without a mapping. In "..\log.t" the ".."
  // takes STATS off the parts FBB and STATS, which leaves \FBB\LOG.T. The row with a NUL byte
  // gives its length, 3, as the literal would otherwise end after "a".
  const Case cases[] = {
      // drive and current directory
      {"status.bat", "C:\\FBB\\STATS\\STATUS.BAT"},
      {"c:log.t", "C:\\FBB\\STATS\\LOG.T"},
      {"d:x", "D:\\X"},
      {"D:", "D:\\"},
      {"\\", "C:\\"},
      {"C:\\FBB\\SYSTEM\\LOG\\*.*", "C:\\FBB\\SYSTEM\\LOG\\*.*"},
      {"e:x", "!68"},
      {"1:x", "!68"},
      // separators copied as written
      {"/fbb/mail.in", "C:/FBB/MAIL.IN"},
      {"c:\\fbb/stats\\x", "C:\\FBB/STATS\\X"},
      {"sub/x", "C:\\FBB\\STATS\\SUB/X"},
      {"FBB\\", "C:\\FBB\\STATS\\FBB\\"},
      // "." and ".."
      {".\\a", "C:\\FBB\\STATS\\A"},
      {"..\\log.t", "C:\\FBB\\LOG.T"},
      {"..", "C:\\FBB"},
      {"\\FBB\\..\\X", "C:\\X"},
      {"\\FBB\\.", "C:\\FBB"},
      {"..\\..\\..\\x", "!64"},
      {"\\..", "!64"},
      {".x", "!64"},
      {"..x", "!64"},
      {"...", "!64"},
      // 8.3 shaping
      {"ABCDEFGHIJ", "C:\\FBB\\STATS\\ABCDEFGH.IJ"},
      {"abcdefghijklmn", "C:\\FBB\\STATS\\ABCDEFGH.IJK"},
      {"ABCDEFGHI.J", "!64"},  // the inserted dot is the component's dot
      {"A.PMIX", "C:\\FBB\\STATS\\A.PMI"},
      {"A.PMI*", "C:\\FBB\\STATS\\A.PMI"},
      {"A.B.C", "!64"},
      {"A.PMIX.Y", "!64"},
      {"EA4ABC  .PMI", "C:\\FBB\\STATS\\EA4ABC  .PMI"},
      {"\\ABCDEFGHIJ\\x", "C:\\ABCDEFGH.IJ\\X"},
      {"\xa7z\xe9", "C:\\FBB\\STATS\\\xa7Z\xe9"},
      // bad characters
      {"a+b", "!64"},
      {"a,b", "!64"},
      {"a;b", "!64"},
      {"a<b", "!64"},
      {"a=b", "!64"},
      {"a>b", "!64"},
      {"a[b", "!64"},
      {"a]b", "!64"},
      {"a|b", "!64"},
      {"a\"b", "!64"},
      {"c:\\a:b", "!64"},
      {"a\tb", "!64"},
      {std::string("a\0b", 3), "!64"},
      {"A.P+", "!64"},  // checked also where the extension is cut
  };
  // EXPECT_EQ goes on after a mismatch, so one run shows all failing rows, each with its input.
  for (const Case& c : cases) EXPECT_EQ(qualified(c.name), c.text) << c.name;

  // 129 characters in all pass, 130 fail.
  std::string name = "\\";
  // The name has 1 + 15 * 8 + 6 = 127 characters, and "C:" makes it 129. No component reaches nine
  // letters, so no dot is put in and the text comes back unchanged.
  for (int i = 0; i < 15; ++i) name += "ABCDEFG\\";
  name += "ABCDEF";
  EXPECT_EQ(qualified(name), "C:" + name);
  EXPECT_EQ(qualified(name).size(), 129u);
  // The added X makes a last component of seven letters, a valid one, so the length alone refuses
  // it.
  EXPECT_EQ(qualified(name + "X"), "!64");
}

TEST(QualifyName, WildcardsAndComponents) {
  const Drives drives = testDrives();
  EXPECT_TRUE(qualifyName("*.PMI", drives).hasWildcard);
  EXPECT_TRUE(qualifyName("FBBLOG.?", drives).hasWildcard);
  EXPECT_FALSE(qualifyName("MAIL.IN", drives).hasWildcard);

  using V = std::vector<std::string>;
  // components starts with one empty string, so the root gives one empty component and not an
  // empty list.
  EXPECT_EQ(qualifyName("\\", drives).components(), V{""});
  EXPECT_EQ(qualifyName("EA4ABC  .PMI", drives).components(), (V{"FBB", "STATS", "EA4ABC  .PMI"}));
  // The separator at the end opens a last component that stays empty.
  EXPECT_EQ(qualifyName("/FBB/", drives).components(), (V{"FBB", ""}));
}

TEST(MatchesPattern, Table) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "EA4ABC.PMI", true},   {"*.*", "FBBLOG", true},       {"FBBLOG.*", "FBBLOG.001", true},
      {"FBBLOG.*", "FBBLOG", true},  {"FBBLOG.*", "FBBLOGS.1", false}, {"*.PMI", "EA4ABC.PMI", true},
      {"*.PMI", "EA4ABC.PMX", false}, {"*.PMI", "MAIL.IN", false},   {"*.IN", "MAIL.IN", true},
      {"*", "FBBLOG", true},         {"*", "A.B", false},           {"?.A", "A.A", true},
      {"?.A", "AB.A", false},        {"A?.A", "A.A", true},         {"A??", "AB", true},
      {"EA4ABC  .PMI", "EA4ABC.PMI", true}, {"*.@", "OLD.@", true}, {"*.A", "OLD.AB", false},
      {"*A.B", "XYZ.B", true},  // "*" fills its part; what follows in the part is not looked at
      {"LOG.T", "LOG.T", true},      {"LOG.T", "LOG", false},       {"LOG", "LOG.T", false},
      {"LOG.WRI", "LOG.WRI", true},  {"L?G.*", "LOG.T", true},      {"*.?", "X", true},
  };
  for (const Case& c : cases) EXPECT_EQ(matchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace corvelan::dos
