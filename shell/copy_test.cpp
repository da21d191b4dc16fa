// COPY inside the interpreter, on files in memory with refusals put in: a
// copy that fails at any step leaves the destination as it was, no
// temporary file and no open handle.
#include <gtest/gtest.h>

#include <cerrno>

#include "shell/interpreter.h"
#include "testsupport/fake_filesystem.h"
#include "testsupport/memory_filesystem.h"

namespace corvelan::shell {
namespace {

using testsupport::Fault;
using testsupport::FsCall;

struct CopyCase {
  const char* what;
  FsCall call;
  int error;
  const char* message;
  int after = 0;  // calls of that kind that still succeed
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.what; }

class CopyFaults : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyFaults, LeaveTheDestinationAndNoTemporary) {
  const CopyCase& c = GetParam();
  testsupport::MemoryFileSystem memory;
  memory.write("/c/FBB/STATS/MSG.IN", "the new import file");
  memory.write("/c/FBB/MAIL.IN", "the old one");
  testsupport::FaultyFileSystem fs(memory);
  fs.inject(Fault::refusing(c.call, c.error).afterCalls(c.after));
  dos::Drives drives = dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, "/c/FBB/STATS", memory);
  Interpreter interpreter(fs, drives, {});

  ::testing::internal::CaptureStdout();
  interpreter.runLine("COPY MSG.IN C:\\FBB\\MAIL.IN");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(c.message) + (*c.message ? "\r\n" : ""));

  EXPECT_EQ(memory.read("/c/FBB/MAIL.IN"), *c.message ? "the old one" : "the new import file");
  std::vector<dos::HostEntry> entries;
  ASSERT_EQ(memory.listDirectory("/c/FBB", entries), 0);
  EXPECT_EQ(entries.size(), 2u);  // MAIL.IN and STATS: no temporary left
  EXPECT_EQ(memory.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, CopyFaults,
    ::testing::Values(CopyCase{"nothing", FsCall::seek, EIO, ""},
                      CopyCase{"temporary", FsCall::createTemporary, EROFS, "Access denied"},
                      CopyCase{"open", FsCall::openForReading, EACCES, "Read error"},
                      CopyCase{"read", FsCall::read, EIO, "Read error"},
                      CopyCase{"write", FsCall::write, ENOSPC, "Insufficient disk space"},
                      CopyCase{"sync", FsCall::sync, EIO, "File creation error"},
                      CopyCase{"replace", FsCall::replaceFile, EACCES, "Access denied"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace corvelan::shell
