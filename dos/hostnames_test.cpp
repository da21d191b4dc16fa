/*
 * Checks how DOS names and host names are turned into each other, first on bare strings and then
 * against real files in a temporary-style station tree. The HostTree tests write files below the
 * tree's root, which is mapped as drive C:, and look them up with resolveHostName or findFiles.
 * Two helpers turn each outcome, refusals included, into short strings with the root cut off, so
 * that expectations don't depend on where the tree lies.
 */
#include "dos/hostnames.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "testsupport/station_tree.h"

namespace corvelan::dos {
namespace {

using testsupport::StationTree;

TEST(HostNames, DosNameOfAHostEntry) {
  struct Case {
    std::string host;
    std::string dos;  // empty: invisible
  };
  // Blanks are trimmed only at the end of a part, so "a b.c" keeps its inner one. The byte \xa7
  // passes unchanged, since it is neither a letter to upper-case nor a refused character.
  const Case cases[] = {
      {"ea4abc.pmi", "EA4ABC.PMI"}, {"EA4ABC  .PMI", "EA4ABC.PMI"}, {"ea4abc-1.pmi", "EA4ABC-1.PMI"},
      {"mail.in", "MAIL.IN"},       {"FBBLOG", "FBBLOG"},          {"a b.c", "A B.C"},
      {"x.@", "X.@"},               {"ab.c  ", "AB.C"},            {"\xa7x.txt", "\xa7X.TXT"},
      {".hidden", ""},              {"toolongname.txt", ""},       {"a.txtx", ""},
      {"a.b.c", ""},                {"a+b", ""},                   {"a.", ""},
      {"   .txt", ""},              {"a*", ""},                    {"a?", ""},
      {"a\\b", ""},                 {"a\nb", ""},                  {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dosNameOfHostEntry(c.host), c.dos) << c.host;

  // A typed component is treated more leniently than a host entry: "LOG." is LOG here, while the
  // host name "a." above has no DOS name.
  EXPECT_EQ(componentDosName("EA4ABC  .PMI"), "EA4ABC.PMI");
  EXPECT_EQ(componentDosName("LOG."), "LOG");
  EXPECT_EQ(componentDosName("   .PMI"), "");
  EXPECT_EQ(newHostName("EA4ABC  .PMI"), "ea4abc.pmi");
  EXPECT_EQ(newHostName("LOG."), "log");
  EXPECT_EQ(newHostName("LOG.WRI"), "log.wri");
  EXPECT_EQ(newHostName("FBBLOG"), "fbblog");
  EXPECT_EQ(newHostName("A B.\xa7"), "a b.\xa7");
}

// Every lookup gives the same on a listing read anew and on one kept.
class HostTree : public ::testing::TestWithParam<bool> {
 protected:
  // The test parameter picks the file system, and each lookup asks for it anew through this call.
  FileSystem& fs() { return GetParam() ? hostFileSystemKeepingListings() : hostFileSystem(); }
  // With FBB/STATS as the current directory, a relative name such as "MAIL.IN" is looked up there.
  HostTree() : drives(Drives::fromEnvironment({"CORVELAN_DRIVE_C=" + station.root()}, station.path("FBB/STATS"))) {}

  // The host path below C: that a name means, "+" in front when the entry
  // exists, or "!<errno>".
  std::string resolved(std::string_view name) {
    HostName host;
    const int r = resolveHostName(fs(), drives, qualifyName(name, drives), host);
    if (r < 0) return "!" + std::to_string(-r);
    // The root itself leaves nothing after the cut, so "\" comes out as a bare "+".
    return (host.exists ? "+" : "") + host.path.substr(station.root().size());
  }
  std::vector<std::string> found(std::string_view pattern, bool withDirectories = false) {
    std::vector<FoundFile> files;
    const int r = findFiles(fs(), drives, qualifyName(pattern, drives), files, withDirectories);
    // A refusal becomes a list of one "!" entry, which can't be mistaken for the empty list of a
    // pattern without matches.
    if (r < 0) return {"!" + std::to_string(-r)};
    std::vector<std::string> names;
    for (const FoundFile& f : files) names.push_back(f.dosName + "=" + f.hostPath.substr(station.root().size()));
    return names;
  }

  // Must stay declared before drives, whose initializer reads the root from it.
  StationTree station;
  Drives drives;
};

INSTANTIATE_TEST_SUITE_P(ReadAndKept, HostTree, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Kept" : "Read"; });

TEST_P(HostTree, ResolvesComponentByComponent) {
  station.write("FBB/STATS/EA4ABC.PMI", "");
  station.write("FBB/STATS/Status.Bat", "");
  station.write("FBB/STATS/mail.in", "");
  station.write("FBB/STATS/toolongname.txt", "");
  station.write("FBB/STATS/ab.c  ", "");
  station.makeDirectory("FBB/STATS/sub");
  struct Case {
    std::string name;
    std::string host;
  };
  // "MAIL." stands for MAIL, which is not MAIL.IN, so it resolves to a new file "mail". A name
  // without "+" still returns 0; only a missing or wrong directory on the way, or a blank name
  // part, is refused.
  const Case cases[] = {
      {"EA4ABC  .PMI", "+/FBB/STATS/EA4ABC.PMI"},
      {"ea4abc.pmi", "+/FBB/STATS/EA4ABC.PMI"},
      {"c:\\fbb\\stats\\status.bat", "+/FBB/STATS/Status.Bat"},
      {"MAIL.IN", "+/FBB/STATS/mail.in"},
      {"AB.C", "+/FBB/STATS/ab.c  "},
      {"MAIL.", "/FBB/STATS/mail"},
      {"SUB.\\X", "/FBB/STATS/sub/x"},
      {"NEW  .PMI", "/FBB/STATS/new.pmi"},
      {"LOG.WRI", "/FBB/STATS/log.wri"},
      {"TOOLONGN.TXT", "/FBB/STATS/toolongn.txt"},  // the long host name is invisible
      {"SUB\\X", "/FBB/STATS/sub/x"},
      {"SUB\\", "+/FBB/STATS/sub"},
      {"\\", "+"},
      {"\\NOPE\\X", "!" + std::to_string(ENOENT)},
      {"MAIL.IN\\X", "!" + std::to_string(ENOTDIR)},
      {"   .PMI", "!" + std::to_string(EINVAL)},
  };
  for (const Case& c : cases) EXPECT_EQ(resolved(c.name), c.host) << c.name;
}

TEST_P(HostTree, OfTwoHostNamesForOneDosNameTheNewFileFormIsMeant) {
  // Needs a host file system that tells case apart; otherwise each pair would be a single file.
  station.write("FBB/DUP.TXT", "");
  station.write("FBB/dup.txt", "");
  station.write("FBB/Twin.Txt", "");
  station.write("FBB/TWIN.TXT", "");
  EXPECT_EQ(resolved("\\FBB\\DUP.TXT"), "+/FBB/dup.txt");
  // Neither name is the new-file form "twin.txt", so byte order decides: "W" (0x57) comes before
  // "w" (0x77).
  EXPECT_EQ(resolved("\\FBB\\TWIN.TXT"), "+/FBB/TWIN.TXT");  // first in byte order
  EXPECT_EQ(found("\\FBB\\*.TXT"), (std::vector<std::string>{"DUP.TXT=/FBB/dup.txt", "TWIN.TXT=/FBB/TWIN.TXT"}));
}

TEST_P(HostTree, FindsMatchesInNameOrder) {
  for (const char* name : {"EA4ABC.PMI", "ea4abc-1.pmi", "eb1zzz.pmi", "mail.in", "FBBLOG.001", "fbblog", "FBBLOG.REP",
                           "toolongname.pmi", ".x.pmi"}) {
    station.write(std::string("FBB/STATS/") + name, "");
  }
  station.makeDirectory("FBB/STATS/SUB.PMI");
  using V = std::vector<std::string>;
  // "-" (0x2D) sorts before "." (0x2E), which puts EA4ABC-1.PMI ahead of EA4ABC.PMI.
  EXPECT_EQ(found("*.PMI"), (V{"EA4ABC-1.PMI=/FBB/STATS/ea4abc-1.pmi", "EA4ABC.PMI=/FBB/STATS/EA4ABC.PMI",
                              "EB1ZZZ.PMI=/FBB/STATS/eb1zzz.pmi"}));
  // The fourth is the directory SUB.PMI.
  EXPECT_EQ(found("*.PMI", true).size(), 4u);
  EXPECT_EQ(found("FBBLOG.*"), (V{"FBBLOG=/FBB/STATS/fbblog", "FBBLOG.001=/FBB/STATS/FBBLOG.001",
                                 "FBBLOG.REP=/FBB/STATS/FBBLOG.REP"}));
  EXPECT_EQ(found("*.IN"), (V{"MAIL.IN=/FBB/STATS/mail.in"}));
  // Of the nine files written, toolongname.pmi and .x.pmi have no DOS name, and the directory is
  // not asked for, which leaves seven.
  EXPECT_EQ(found("*.*").size(), 7u);
  EXPECT_EQ(found("*.@"), V{});
  EXPECT_EQ(found("\\NOPE\\*.*"), (V{"!" + std::to_string(ENOENT)}));
}

TEST_P(HostTree, FollowsSymbolicLinks) {
  // The BBS's log directory linked into the C: tree, a linked file, and a
  // link that leads nowhere.
  station.write("../bbs/log/FBBLOG.001", "log");
  // symlink fails on an existing name, so the tree's own entry has to go first.
  station.remove("FBB/SYSTEM/LOG");
  ASSERT_EQ(symlink(station.path("../bbs/log").c_str(), station.path("FBB/SYSTEM/LOG").c_str()), 0);
  ASSERT_EQ(symlink(station.path("../bbs/log/FBBLOG.001").c_str(), station.path("FBB/STATS/LINKED.TXT").c_str()), 0);
  ASSERT_EQ(symlink(station.path("../bbs/none").c_str(), station.path("FBB/STATS/DANGLING.TXT").c_str()), 0);
  // The path keeps the name of the link, not its target, because it is joined from the entry names
  // met on the walk.
  EXPECT_EQ(resolved("C:\\FBB\\SYSTEM\\LOG\\FBBLOG.001"), "+/FBB/SYSTEM/LOG/FBBLOG.001");
  EXPECT_EQ(found("C:\\FBB\\SYSTEM\\LOG\\*.*"), (std::vector<std::string>{"FBBLOG.001=/FBB/SYSTEM/LOG/FBBLOG.001"}));
  // DANGLING.TXT matches the pattern too, but is no regular file and is dropped.
  EXPECT_EQ(found("*.TXT"), (std::vector<std::string>{"LINKED.TXT=/FBB/STATS/LINKED.TXT"}));
}

}  // namespace
}  // namespace corvelan::dos
