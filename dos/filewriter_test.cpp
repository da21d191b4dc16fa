// The file writer on files in memory with refusals put in: the target is
// replaced whole or stays as it was, with no temporary and no open handle
// left, and the new file and its name reach the disk in that order.
#include "dos/filewriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dos/uniquefd.h"
#include "testsupport/fake_filesystem.h"
#include "testsupport/memory_filesystem.h"

namespace corvelan::dos {
namespace {

using testsupport::Fault;
using testsupport::FsCall;

// Writes `bytes` through the handle: false when the write is refused.
std::function<bool(int)> writing(FileSystem& fs, const std::string& bytes) {
  return [&fs, bytes](int out) { return fs.writeBytes(out, bytes.data(), bytes.size()) == static_cast<long>(bytes.size()); };
}

std::vector<std::string> namesIn(testsupport::MemoryFileSystem& memory, const std::string& directory) {
  std::vector<HostEntry> entries;
  EXPECT_EQ(memory.listDirectory(directory, entries), 0);
  std::vector<std::string> names;
  for (const HostEntry& e : entries) names.push_back(e.name);
  return names;
}

TEST(FileWriter, ARefusedStepLeavesTheTargetAndNoTemporary) {
  struct Case {
    const char* what;
    FsCall call;
    int error;
    bool replaces;
    int returned;
    const char* after;  // the target's bytes afterwards
    int callsBefore = 0;  // calls of that kind that still succeed
  };
  const Case cases[] = {
      {"nothing refused", FsCall::seek, EIO, true, 0, "new"},
      {"nothing refused, no replace", FsCall::seek, EIO, false, -EEXIST, "old"},
      {"temporary", FsCall::createTemporary, EROFS, true, -EROFS, "old"},
      {"a write of the fill", FsCall::write, ENOSPC, true, kFillRefused, "old"},
      {"sync of the file", FsCall::sync, EIO, true, -EIO, "old"},
      {"rename", FsCall::replaceFile, EACCES, true, -EACCES, "old"},
      // The name is the new file's already: only its lasting is in doubt.
      {"sync of the directory", FsCall::sync, EIO, true, -EIO, "new", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::MemoryFileSystem memory;
    memory.write("/c/FBB/mail.in", "old");
    testsupport::FaultyFileSystem fs(memory);
    fs.inject(Fault::refusing(c.call, c.error).afterCalls(c.callsBefore));
    EXPECT_EQ(writeFile(fs, "/c/FBB/mail.in", true, c.replaces, writing(fs, "new")), c.returned);
    EXPECT_EQ(memory.read("/c/FBB/mail.in"), c.after);
    EXPECT_EQ(namesIn(memory, "/c/FBB"), std::vector<std::string>{"mail.in"});
    EXPECT_EQ(memory.openHandles(), 0);
  }
}

// Without replacing, an entry that appears while the file is written is
// left as it is; a new name is taken.
TEST(FileWriter, WithoutReplacingTakesOnlyAFreeName) {
  for (const bool appears : {false, true}) {
    SCOPED_TRACE(appears);
    testsupport::MemoryFileSystem memory;
    memory.makeDirectory("/c/FBB");
    testsupport::FaultyFileSystem fs(memory);
    if (appears) fs.beforeCall(FsCall::renameNoReplace, "", [&] { memory.write("/c/FBB/mail.in", "another tool's"); });
    EXPECT_EQ(writeFile(fs, "/c/FBB/mail.in", false, false, writing(fs, "ours")), appears ? -EEXIST : 0);
    EXPECT_EQ(memory.read("/c/FBB/mail.in"), appears ? "another tool's" : "ours");
    EXPECT_EQ(namesIn(memory, "/c/FBB"), std::vector<std::string>{"mail.in"});
    EXPECT_EQ(memory.openHandles(), 0);
  }
}

TEST(FileWriter, TheFileIsOnTheDiskBeforeItsNameAndTheNameAfter) {
  testsupport::MemoryFileSystem memory;
  memory.makeDirectory("/c/FBB");
  testsupport::FaultyFileSystem fs(memory);
  ASSERT_EQ(writeFile(fs, "/c/FBB/mail.in", false, false, writing(fs, "ours")), 0);
  std::vector<FsCall> order;
  for (const auto& call : fs.trail()) {
    const bool ofTheWrite = call.path.starts_with("/c/FBB/.corvelan-copy.") || call.path == "/c/FBB";
    const bool wanted = call.call == FsCall::write || call.call == FsCall::sync || call.call == FsCall::renameNoReplace;
    if (ofTheWrite && wanted) order.push_back(call.call);
  }
  EXPECT_EQ(order, (std::vector<FsCall>{FsCall::write, FsCall::sync, FsCall::renameNoReplace, FsCall::sync}));
}

// What a writer ended before its rename left is removed by the next write
// into that directory; a temporary being written (its lock held), another
// dot file and a link of our prefix stay.
TEST(FileWriter, RemovesTheTemporariesLeftBehind) {
  testsupport::MemoryFileSystem memory;
  memory.write("/c/FBB/.corvelan-copy.left01", "half a file");
  memory.write("/c/FBB/.corvelan-copy.held01", "being written");
  memory.write("/c/FBB/.other", "not ours");
  const UniqueFd held(memory, memory.lockExclusive("/c/FBB/.corvelan-copy.held01"));
  ASSERT_TRUE(held);
  EXPECT_EQ(writeFile(memory, "/c/FBB/mail.in", false, true, writing(memory, "mail")), 0);
  EXPECT_EQ(namesIn(memory, "/c/FBB"), (std::vector<std::string>{".corvelan-copy.held01", ".other", "mail.in"}));
  EXPECT_EQ(removeLeftTemporaries(memory, "/c/FBB"), 0);
}


// Written through a file the caller made: that file is the witness of the
// write. It is there, whole or in part, until the rename gives its bytes
// the target's name, and gone from then on; the writer never makes it nor
// removes it.
TEST(FileWriter, ThroughAFileItIsThereUntilTheTargetHasIt) {
  struct Case {
    const char* what;
    FsCall call;
    int error;
    int returned;
    const char* target;   // the target's bytes afterwards; nullptr: none
    const char* through;  // the file written through afterwards; nullptr: gone
    int callsBefore = 0;
  };
  const Case cases[] = {
      {"nothing refused", FsCall::seek, EIO, 0, "ours", nullptr},
      {"open", FsCall::openForWriting, EACCES, -EACCES, nullptr, ""},
      {"a write of the fill", FsCall::write, ENOSPC, kFillRefused, nullptr, ""},
      {"sync of the file", FsCall::sync, EIO, -EIO, nullptr, "ours"},
      {"rename", FsCall::renameNoReplace, EACCES, -EACCES, nullptr, "ours"},
      {"sync of the directory", FsCall::sync, EIO, -EIO, "ours", nullptr, 1},
  };
  const std::string through = "/c/FBB/.corvelan-handoff.w1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::MemoryFileSystem memory;
    memory.write(through, "");
    testsupport::FaultyFileSystem fs(memory);
    fs.inject(Fault::refusing(c.call, c.error).afterCalls(c.callsBefore));
    EXPECT_EQ(writeFileThrough(fs, "/c/FBB/mail.in", through, false, writing(fs, "ours")), c.returned);
    EXPECT_EQ(memory.exists("/c/FBB/mail.in"), c.target != nullptr);
    if (c.target != nullptr) {
      EXPECT_EQ(memory.read("/c/FBB/mail.in"), c.target);
    }
    EXPECT_EQ(memory.exists(through), c.through != nullptr);
    if (c.through != nullptr) {
      EXPECT_EQ(memory.read(through), c.through);
    }
    EXPECT_EQ(memory.openHandles(), 0);
  }
}

// A file to write through that is missing, in another directory, or where
// the target's name is taken: nothing is made, nothing is replaced.
TEST(FileWriter, ThroughAFileMakesNoFileOfItsOwn) {
  testsupport::MemoryFileSystem memory;
  memory.write("/c/FBB/.corvelan-handoff.w1", "");
  memory.write("/c/other/.corvelan-handoff.w2", "");
  EXPECT_EQ(writeFileThrough(memory, "/c/FBB/mail.in", "/c/FBB/.corvelan-handoff.gone", false, writing(memory, "x")),
            -ENOENT);
  EXPECT_EQ(writeFileThrough(memory, "/c/FBB/mail.in", "/c/other/.corvelan-handoff.w2", false, writing(memory, "x")),
            -EXDEV);
  EXPECT_EQ(namesIn(memory, "/c/FBB"), std::vector<std::string>{".corvelan-handoff.w1"});
  memory.write("/c/FBB/mail.in", "the BBS's");
  EXPECT_EQ(writeFileThrough(memory, "/c/FBB/mail.in", "/c/FBB/.corvelan-handoff.w1", false, writing(memory, "x")),
            -EEXIST);
  EXPECT_EQ(memory.read("/c/FBB/mail.in"), "the BBS's");
  EXPECT_EQ(memory.read("/c/FBB/.corvelan-handoff.w1"), "x");
}

TEST(FileWriter, TheSettingNamesOneTargetAndAFileBesideIt) {
  struct Case {
    const char* setting;
    const char* through;  // nullptr: the setting is not for /c/FBB/mail.in
  };
  const Case cases[] = {
      {"/c/FBB/mail.in/.corvelan-handoff.w1", "/c/FBB/.corvelan-handoff.w1"},
      {"/c/FBB/MAIL.IN/.corvelan-handoff.w1", nullptr},
      {"/c/FBB/x.in/.corvelan-handoff.w1", nullptr},
      {"/c/FBB/mail.in/", nullptr},
      {"/c/FBB/mail.in/..", nullptr},
      {"/c/FBB/mail.in", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::string through;
    EXPECT_EQ(writesThrough(c.setting, "/c/FBB/mail.in", through), c.through != nullptr);
    if (c.through != nullptr) {
      EXPECT_EQ(through, c.through);
    }
  }
}

}  // namespace
}  // namespace corvelan::dos
