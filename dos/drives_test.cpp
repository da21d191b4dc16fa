/*
 * Checks how drive tables are built from environment strings and a host working directory, and how
 * they are turned into text and read back. The first two tests build a real directory tree with a
 * symbolic link beside it, because resolving links goes through the default host file system. The
 * other two pass plain path strings. Most expectations compare stateText, so one string covers the
 * current drive and the directory of each mapped drive at once.
 */
#include "dos/drives.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "testsupport/station_tree.h"

namespace corvelan::dos {
namespace {

using testsupport::StationTree;

TEST(Drives, CurrentDriveAndDirectoryFromTheHostWorkingDirectory) {
  StationTree station;
  station.makeDirectory("FBB/STATS/toolongname/X");
  station.makeDirectory("../d");
  // The link stands outside the tree and leads to its root, so a drive mapped through it matches a
  // working directory under the real path only once links are resolved.
  ASSERT_EQ(symlink(station.root().c_str(), station.path("../c-link").c_str()), 0);
  const std::string c = "CORVELAN_DRIVE_C=" + station.root();
  const std::string d = "CORVELAN_DRIVE_D=" + station.path("FBB");  // nested in C:
  struct Case {
    std::vector<std::string> environment;
    std::string cwd;
    std::string state;
  };
  // With C: on the tree and D: on its FBB, a working directory of FBB/STATS lies in both roots. D:
  // has the longer one, so it becomes current with the rest, STATS, while C: stays at its root:
  // "D;C=;D=STATS". In the last case no variable maps a drive, and the text is the bare default
  // letter "C".
  const Case cases[] = {
      {{c}, station.path("FBB/STATS"), "C;C=FBB\\STATS"},
      {{c}, station.root(), "C;C="},
      {{c}, "/", "C;C="},
      {{c, d}, station.path("FBB/STATS"), "D;C=;D=STATS"},  // the longest root wins
      {{c, d}, station.path("FBB"), "D;C=;D="},
      {{c, d}, station.path("FBB/SYSTEM/../STATS"), "D;C=;D=STATS"},
      {{c}, station.path("FBB/STATS/toolongname/X"), "C;C="},  // no DOS name: the root
      {{"CORVELAN_DRIVE_C=" + station.path("../c-link/")}, station.path("FBB"), "C;C=FBB"},
      {{"CORVELAN_DRIVE_D=" + station.path("../d")}, station.path("FBB"), "C;D="},
      // Two letters on one root: the earlier letter is current, each keeps its own directory.
      {{"CORVELAN_DRIVE_E=" + station.root(), c}, station.path("FBB"), "C;C=FBB;E="},
      {{"CORVELAN_DRIVE_d=/x", "CORVELAN_DRIVE_DX=/x", "CORVELAN_DRIVE_E=", "CORVELAN_DRIVE_1=/x"}, "/", "C"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Drives::fromEnvironment(k.environment, k.cwd).stateText(), k.state) << k.cwd;
  }
}

TEST(Drives, DosNameOfAHostFile) {
  StationTree station;
  station.makeDirectory("FBB/STATS/toolongname");
  // Nothing here creates an x in this directory, yet E:\X is expected for it: the file itself need
  // not exist to be named.
  station.makeDirectory("../d");
  ASSERT_EQ(symlink(station.root().c_str(), station.path("../c-link").c_str()), 0);
  const Drives drives = Drives::fromEnvironment(
      {"CORVELAN_DRIVE_C=" + station.root(), "CORVELAN_DRIVE_D=" + station.path("FBB"), "CORVELAN_DRIVE_E=" + station.path("../d")}, "/");
  struct Case {
    std::string hostPath;
    std::string dosName;
  };
  const Case cases[] = {
      {station.path("command.com"), "C:\\COMMAND.COM"},
      {station.path("COMMAND.COM"), "C:\\COMMAND.COM"},
      {station.path("FBB/STATS/tool.exe"), "D:\\STATS\\TOOL.EXE"},  // the longest root wins
      {station.path("../d/x"), "E:\\X"},
      {station.path("../c-link/COMMAND.COM"), "C:\\COMMAND.COM"},  // a link on the way, resolved
      {"COMMAND.COM", "C:\\COMMAND.COM"},                          // relative to the working directory
      {station.path("FBB/STATS/toolongname/A.COM"), ""},             // a directory without a DOS name
      {station.path("corvelan-command"), ""},                        // a file without one
      {"/usr/bin/corvelan-command", ""},                             // on no drive
      {"", ""},
  };
  for (const Case& k : cases) {
    // The tree's root serves as working directory, which is what turns the relative COMMAND.COM
    // into C:\COMMAND.COM; an empty path still gives an empty name.
    EXPECT_EQ(dosNameOfHostFile(drives, k.hostPath, station.root()), k.dosName) << k.hostPath;
  }
}

TEST(Drives, RootsAreKeptAbsoluteWithoutTrailingSlash) {
  const Drives drives = Drives::fromEnvironment({"CORVELAN_DRIVE_C=/srv/bbs//", "CORVELAN_DRIVE_R=rel", "CORVELAN_DRIVE_S=/"},
                                                "/home/sysop");
  EXPECT_EQ(drives.root('C'), "/srv/bbs");
  EXPECT_EQ(drives.root('R'), "/home/sysop/rel");
  // The slash of the host's root is the one that stays, since stripping it would leave an empty
  // path.
  EXPECT_EQ(drives.root('S'), "/");
  EXPECT_TRUE(drives.isMapped('S'));
  EXPECT_FALSE(drives.isMapped('A'));
  EXPECT_FALSE(drives.isMapped('c'));
}

TEST(Drives, StateTextRoundTrip) {
  Drives drives = Drives::fromEnvironment({"CORVELAN_DRIVE_A=/a", "CORVELAN_DRIVE_C=/c", "CORVELAN_DRIVE_D=/d"}, "/");
  drives.setCurrentDirectory('C', "FBB\\STATS");
  // The forward slash comes back unchanged in the text and is accepted again by applyStateText
  // below.
  drives.setCurrentDirectory('D', "X/Y");
  drives.setCurrentDrive('D');
  EXPECT_EQ(drives.stateText(), "D;A=;C=FBB\\STATS;D=X/Y");

  Drives copy = Drives::fromEnvironment({"CORVELAN_DRIVE_A=/a", "CORVELAN_DRIVE_C=/c", "CORVELAN_DRIVE_D=/d"}, "/");
  copy.applyStateText(drives.stateText());
  EXPECT_EQ(copy.stateText(), drives.stateText());

  // Malformed and unmapped parts change nothing.
  struct Case {
    std::string state;
    std::string after;
  };
  // Each part stands or falls alone: in "Z;C=FBB;Z=X" both Z parts are passed over and C: still
  // gets FBB. A bad directory is dropped whole, neither shortened nor put in capitals, as with the
  // nine letters of ABCDEFGHI.
  const Case cases[] = {
      {"C;C=FBB", "C;A=;C=FBB;D="},
      {"Z;C=FBB;Z=X", "C;A=;C=FBB;D="},
      {"C=FBB", "C;A=;C=FBB;D="},
      {"C;C=fbb", "C;A=;C=;D="},
      {"C;C=FBB\\", "C;A=;C=;D="},
      {"C;C=\\FBB", "C;A=;C=;D="},
      {"C;C=FBB\\\\X", "C;A=;C=;D="},
      {"C;C=..\\X", "C;A=;C=;D="},
      {"C;C=A*", "C;A=;C=;D="},
      {"C;C=ABCDEFGHI", "C;A=;C=;D="},
      {"C;C", "C;A=;C=;D="},
      {"", "C;A=;C=;D="},
      {"D;;;A=B", "D;A=B;C=;D="},
  };
  for (const Case& k : cases) {
    // A fresh table for each case, starting at "C;A=;C=;D=", keeps one case's directories out of
    // the next.
    Drives d = Drives::fromEnvironment({"CORVELAN_DRIVE_A=/a", "CORVELAN_DRIVE_C=/c", "CORVELAN_DRIVE_D=/d"}, "/");
    d.applyStateText(k.state);
    EXPECT_EQ(d.stateText(), k.after) << k.state;
  }
}

}  // namespace
}  // namespace corvelan::dos
