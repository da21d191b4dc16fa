/*
 * Runs a FaultyFileSystem over files in a TempDrive and checks which calls a fault hits, and that
 * a refused close still ends the handle. Returned codes are compared first, then the bytes that
 * reached the files and the counts kept.
 */
#include "testsupport/fake_filesystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "testsupport/temp_drive.h"

namespace corvelan::testsupport {
namespace {

// The results of `count` one-byte writes on a new file `name`.
std::vector<long> writeResults(FaultyFileSystem& fs, const TempDrive& drive, const char* name, int count) {
  const std::string path = drive.path(name);
  EXPECT_EQ(fs.createFile(path), 0);
  const int handle = fs.openForWriting(path);
  std::vector<long> results;
  // Two bytes are offered each time, so a full write gives 2 and shortWrite(1) lets only the "a"
  // through.
  for (int i = 0; i < count; ++i) results.push_back(fs.writeBytes(handle, "ab", 2));
  fs.closeFile(handle);
  return results;
}

TEST(FaultyFileSystem, FaultsApplyToTheirCallsPathsAndTurns) {
  TempDrive drive;
  FaultyFileSystem fs;
  fs.inject(Fault::refusing(FsCall::write, ENOSPC).on("ONE.TXT").afterCalls(1).forCalls(2));
  fs.inject(Fault::shortWrite(1).on("two.txt").forCalls(-1));
  // Write 1 passes because of afterCalls(1), writes 2 and 3 use up forCalls(2), and write 4 passes
  // again.
  EXPECT_EQ(writeResults(fs, drive, "one.txt", 4), (std::vector<long>{2, -ENOSPC, -ENOSPC, 2}));
  EXPECT_EQ(writeResults(fs, drive, "two.txt", 3), (std::vector<long>{1, 1, 1}));
  EXPECT_EQ(writeResults(fs, drive, "three.txt", 1), (std::vector<long>{2}));
  EXPECT_EQ(drive.read("one.txt"), "abab");
  EXPECT_EQ(drive.read("two.txt"), "aaa");
  // 4 + 3 + 1 writes, the two refused ones included.
  EXPECT_EQ(fs.calls(FsCall::write), 8);
  EXPECT_EQ(fs.openHandles(), 0);
}

TEST(FaultyFileSystem, RefusedCloseStillGivesTheHandleBack) {
  TempDrive drive;
  FaultyFileSystem fs;
  fs.inject(Fault::refusing(FsCall::close, EIO));
  drive.write("a.txt", "x");
  const int handle = fs.openForReading(drive.path("a.txt"));
  ASSERT_GE(handle, 0);
  EXPECT_EQ(fs.closeFile(handle), -EIO);
  EXPECT_EQ(fs.openHandles(), 0);
  EXPECT_EQ(fs.openForReading(drive.path("missing.txt")), -ENOENT);
}

}  // namespace
}  // namespace corvelan::testsupport
