// COPY inside the interpreter, on files in memory with refusals put in: a
// copy that fails at any step leaves the destination as it was, no
// temporary file and no open handle.
#include <gtest/gtest.h>

#include <cerrno>

#include "shell/copy.h"
#include "shell/interpreter.h"
#include "testsupport/command_unit.h"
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
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), *c.message ? std::string(c.message) + "\r\n        0 file(s) copied\r\n"
                                                                : std::string("        1 file(s) copied\r\n"));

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

// The hand-off's copy into C:\FBB (the directory CORVELAN_DOS_NO_REPLACE
// names) never replaces a mail.in: neither one there when the copy looks
// nor one another tool drops there while it copies. Elsewhere COPY
// replaces, as it always did.
TEST(CopyWithoutReplacing, LeavesAMailInThatAppearedAndMakesItsOwnDurably) {
  struct Case {
    const char* what;
    bool noReplace;
    bool thereBefore;
    bool appears;
    const char* message;
    const char* after;
  };
  const Case cases[] = {
      {"nothing there", true, false, false, "", "ours"},
      {"there before", true, true, false, "File creation error", "another tool's"},
      {"appears meanwhile", true, false, true, "File creation error", "another tool's"},
      {"elsewhere, appears meanwhile", false, false, true, "", "ours"},
      {"elsewhere, there before", false, true, false, "", "ours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::MemoryFileSystem memory;
    memory.write("/c/FBB/STATS/MAIL.IN", "ours");
    if (c.thereBefore) memory.write("/c/FBB/mail.in", "another tool's");
    testsupport::FaultyFileSystem fs(memory);
    if (c.appears) {
      fs.beforeCall(c.noReplace ? FsCall::renameNoReplace : FsCall::replaceFile, "",
                    [&] { memory.write("/c/FBB/mail.in", "another tool's"); });
    }
    dos::Drives drives = dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, "/c/FBB/STATS", memory);
    std::vector<std::string> environment;
    if (c.noReplace) environment.push_back("CORVELAN_DOS_NO_REPLACE=/c/FBB");
    Interpreter interpreter(fs, drives, environment);
    ::testing::internal::CaptureStdout();
    interpreter.runLine("COPY *.IN C:\\FBB");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "MAIL.IN\r\n" + (*c.message ? std::string(c.message) + "\r\n        0 file(s) copied\r\n"
                                           : std::string("        1 file(s) copied\r\n")));
    EXPECT_EQ(memory.read("/c/FBB/mail.in"), c.after);
    std::vector<dos::HostEntry> entries;
    ASSERT_EQ(memory.listDirectory("/c/FBB", entries), 0);
    EXPECT_EQ(entries.size(), 2u);  // mail.in and STATS: no temporary left
    EXPECT_EQ(memory.openHandles(), 0);
    if (c.thereBefore && c.noReplace) {
      EXPECT_EQ(fs.calls(FsCall::createTemporary), 0);  // nothing copied
    }
  }
}

TEST(CopyWithoutReplacing, TheFileIsOnTheDiskBeforeItsNameAndTheNameAfter) {
  testsupport::MemoryFileSystem memory;
  memory.write("/c/FBB/STATS/MAIL.IN", "ours");
  testsupport::FaultyFileSystem fs(memory);
  dos::Drives drives = dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, "/c/FBB/STATS", memory);
  Interpreter interpreter(fs, drives, {"CORVELAN_DOS_NO_REPLACE=/c/FBB"});
  ::testing::internal::CaptureStdout();
  interpreter.runLine("COPY *.IN C:\\FBB");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "MAIL.IN\r\n        1 file(s) copied\r\n");
  // The writes and syncs of the new file, its rename and the sync of its
  // directory, in this order.
  std::vector<FsCall> order;
  for (const auto& call : fs.trail()) {
    const bool ofTheCopy = call.path.starts_with("/c/FBB/.corvelan-copy.") || call.path == "/c/FBB";
    const bool wanted = call.call == FsCall::write || call.call == FsCall::sync || call.call == FsCall::renameNoReplace;
    if (ofTheCopy && wanted && (order.empty() || order.back() != call.call)) order.push_back(call.call);
  }
  EXPECT_EQ(order, (std::vector<FsCall>{FsCall::write, FsCall::sync, FsCall::renameNoReplace, FsCall::sync}));
  EXPECT_EQ(memory.read("/c/FBB/mail.in"), "ours");
}


// The hand-off's copy is written through the witness the run made in
// C:\FBB (CORVELAN_DOS_WRITE_THROUGH): stdout is the plain copy's; the
// witness is gone once mail.in has the bytes, and still there when the copy
// did not place them. Only the one target named is written so.
TEST(CopyWithoutReplacing, WritesTheNamedTargetThroughTheRunsFile) {
  const std::string witness = "/c/FBB/.corvelan-handoff.w1";
  for (const bool mailThere : {false, true}) {
    SCOPED_TRACE(mailThere);
    testsupport::MemoryFileSystem memory;
    memory.write("/c/FBB/STATS/MAIL.IN", "ours");
    memory.write("/c/FBB/STATS/OTHER.IN", "other");
    memory.write(witness, "");
    if (mailThere) memory.write("/c/FBB/mail.in", "another tool's");
    testsupport::FaultyFileSystem fs(memory);
    dos::Drives drives = dos::Drives::fromEnvironment({"CORVELAN_DRIVE_C=/c"}, "/c/FBB/STATS", memory);
    Interpreter interpreter(fs, drives,
                            {"CORVELAN_DOS_NO_REPLACE=/c/FBB", "CORVELAN_DOS_WRITE_THROUGH=/c/FBB/mail.in/.corvelan-handoff.w1"});
    ::testing::internal::CaptureStdout();
    interpreter.runLine("COPY *.IN C:\\FBB");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              mailThere ? "MAIL.IN\r\nFile creation error\r\nOTHER.IN\r\n        1 file(s) copied\r\n"
                        : "MAIL.IN\r\nOTHER.IN\r\n        2 file(s) copied\r\n");
    EXPECT_EQ(memory.read("/c/FBB/mail.in"), mailThere ? "another tool's" : "ours");
    EXPECT_EQ(memory.read("/c/FBB/other.in"), "other");
    EXPECT_EQ(memory.exists(witness), mailThere);
    EXPECT_EQ(fs.calls(FsCall::createTemporary), 1);  // OTHER.IN's own
    EXPECT_EQ(memory.openHandles(), 0);
  }
}

// COPY on its own context: /A and /B for the name before them and those
// after, the 0x1A of text, a join appended to its first source, a device
// as the destination (its port's host file, taken at start).
TEST(CopyUnit, ModesJoinsAndDevices) {
  struct Case {
    std::string line;
    std::string output;
    std::string file;   // the host file afterwards
    std::string bytes;  // its bytes
  };
  const Case cases[] = {
      {"COPY A.TXT+B.TXT J.TXT", "A.TXT\r\nB.TXT\r\n        1 file(s) copied\r\n", "/c/FBB/STATS/j.txt", "a\x1a" "aftb"},
      {"COPY /A A.TXT+B.TXT J.TXT", "A.TXT\r\nB.TXT\r\n        1 file(s) copied\r\n", "/c/FBB/STATS/j.txt", "ab\x1a"},
      {"COPY A.TXT /A + B.TXT /B J.TXT", "A.TXT\r\nB.TXT\r\n        1 file(s) copied\r\n", "/c/FBB/STATS/j.txt", "ab"},
      {"COPY A.TXT+B.TXT A.TXT", "A.TXT\r\nB.TXT\r\n        1 file(s) copied\r\n", "/c/FBB/STATS/A.TXT", "a\x1a" "aftb"},
      {"COPY B.TXT B.TXT", "File cannot be copied onto itself\r\n        0 file(s) copied\r\n", "/c/FBB/STATS/B.TXT", "b"},
      {"COPY /B A.TXT PRN", "        1 file(s) copied\r\n", "/sinks/lpt1", "a\x1a" "aft"},
      {"COPY A.TXT D:\\", "        1 file(s) copied\r\n", "/d/a.txt", "a\x1a" "aft"},
  };
  for (const Case& c : cases) {
    testsupport::CommandUnit unit({"CORVELAN_DEVICE_LPT1=/sinks/lpt1"});
    unit.fs.makeDirectory("/sinks");
    unit.fs.write("/c/FBB/STATS/A.TXT", "a\x1a" "aft");
    unit.fs.write("/c/FBB/STATS/B.TXT", "b");
    EXPECT_EQ(unit.run(copyFiles, c.line), c.output) << c.line;
    EXPECT_EQ(unit.fs.read(c.file), c.bytes) << c.line;
    EXPECT_EQ(unit.errorLevel, -1) << c.line;
  }
}

}  // namespace
}  // namespace corvelan::shell
