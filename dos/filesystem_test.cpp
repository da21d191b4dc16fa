#include "dos/filesystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "tests/station.h"

namespace corvelan::dos {
namespace {

TEST(HostFileSystem, FilesAndRefusals) {
  testing::Station station;
  FileSystem& fs = hostFileSystem();
  const std::string file = station.path("FBB/a.txt");

  ASSERT_EQ(fs.createFile(file), 0);
  int h = fs.openForWriting(file);
  ASSERT_GE(h, 0);
  EXPECT_NE(fcntl(h, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(fs.writeBytes(h, "hello", 5), 5);
  EXPECT_EQ(fs.seekToEnd(h), 5);
  EXPECT_EQ(fs.cutToZero(h), 0);
  EXPECT_EQ(fs.position(h), 0);
  EXPECT_EQ(fs.writeBytes(h, "ab\x1a", 3), 3);
  EXPECT_EQ(fs.closeFile(h), 0);

  h = fs.openForReading(file);
  ASSERT_GE(h, 0);
  char buffer[8];
  EXPECT_EQ(fs.readBytes(h, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "ab\x1a");
  EXPECT_EQ(fs.seekTo(h, 1), 1);
  EXPECT_EQ(fs.readBytes(h, buffer, sizeof buffer), 2);
  EXPECT_EQ(fs.closeFile(h), 0);

  EXPECT_EQ(fs.openForReading(station.path("FBB")), -EISDIR);
  EXPECT_EQ(fs.openForWriting(station.path("FBB")), -EISDIR);
  EXPECT_EQ(fs.openForReading(station.path("FBB/none")), -ENOENT);
  EXPECT_EQ(fs.createFile(station.path("NONE/x")), -ENOENT);

  // A rename never replaces a file.
  station.write("FBB/b.txt", "b");
  EXPECT_EQ(fs.renameFile(file, station.path("FBB/b.txt")), -EEXIST);
  EXPECT_EQ(fs.renameFile(file, station.path("FBB/c.txt")), 0);
  EXPECT_EQ(station.read("FBB/c.txt"), "ab\x1a");
  EXPECT_EQ(fs.removeFile(station.path("FBB/c.txt")), 0);
  EXPECT_EQ(fs.removeFile(station.path("FBB/c.txt")), -ENOENT);

  HostEntry::Type type;
  EXPECT_EQ(fs.entryType(station.path("FBB"), type), 0);
  EXPECT_EQ(type, HostEntry::Type::directory);
  std::vector<HostEntry> entries;
  EXPECT_EQ(fs.listDirectory(station.path("FBB/b.txt"), entries), -ENOTDIR);
  EXPECT_EQ(fs.listDirectory(station.path("FBB"), entries), 0);
  EXPECT_EQ(entries.size(), 3u);  // STATS, SYSTEM, b.txt
}

}  // namespace
}  // namespace corvelan::dos
