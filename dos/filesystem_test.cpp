// The host file system and the in-memory one of the tests answer the same
// calls the same way: one script runs on both.
#include "dos/filesystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <memory>

#include "dos/hostcalls.h"
#include "dos/uniquefd.h"
#include "testsupport/memory_filesystem.h"
#include "testsupport/temp_directory.h"
#include "testsupport/temp_drive.h"

namespace corvelan::dos {
namespace {

// A visit that wants the entries whose names start with `prefix`.
struct Starting final : EntryVisitor {
  explicit Starting(std::string prefix) : prefix(std::move(prefix)) {}
  std::string_view namePrefix() override { return prefix; }
  bool wants(std::string_view name) override { return name.starts_with(prefix); }
  void visit(const HostEntry& entry) override { entries.push_back(entry); }
  const std::string prefix;
  std::vector<HostEntry> entries;
};

// A file system with a directory `root` holding FBB/STATS and FBB/SYSTEM.
struct Tree {
  virtual ~Tree() = default;
  virtual FileSystem& fs() = 0;
  virtual std::string root() const = 0;
  std::string path(const std::string& relative) const { return root() + "/" + relative; }
};

struct HostTree : Tree {
  testsupport::TempDrive drive;
  HostTree() {
    drive.makeDirectory("FBB/STATS");
    drive.makeDirectory("FBB/SYSTEM");
  }
  FileSystem& fs() override { return hostFileSystem(); }
  std::string root() const override { return drive.root(); }
};

struct MemoryTree : Tree {
  testsupport::MemoryFileSystem memory;
  MemoryTree() {
    memory.makeDirectory("/c/FBB/STATS");
    memory.makeDirectory("/c/FBB/SYSTEM");
  }
  FileSystem& fs() override { return memory; }
  std::string root() const override { return "/c"; }
};

class FileSystems : public ::testing::TestWithParam<bool> {
 protected:
  std::unique_ptr<Tree> tree = GetParam() ? std::unique_ptr<Tree>(new MemoryTree) : std::unique_ptr<Tree>(new HostTree);
  FileSystem& fs = tree->fs();
  std::string path(const std::string& relative) const { return tree->path(relative); }
  std::string read(const std::string& relative) {
    const UniqueFd h(fs, fs.openForReading(path(relative)));
    if (!h) return "<missing>";
    std::string bytes;
    char buffer[3];  // small, so the reading goes on over several calls
    for (long n; (n = fs.readBytes(h.get(), buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
  }
  void write(const std::string& relative, std::string_view bytes) {
    const UniqueFd h(fs, fs.openForOutput(path(relative), false));
    ASSERT_TRUE(h);
    ASSERT_EQ(fs.writeBytes(h.get(), bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
  }
};

INSTANTIATE_TEST_SUITE_P(HostAndMemory, FileSystems, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Memory" : "Host"; });

TEST_P(FileSystems, FilesAndRefusals) {
  const std::string file = path("FBB/a.txt");
  ASSERT_EQ(fs.createFile(file), 0);
  int h = fs.openForWriting(file);
  ASSERT_GE(h, 0);
  if (!GetParam()) {
    EXPECT_NE(fcntl(h, F_GETFD) & FD_CLOEXEC, 0);
  }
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

  struct Refusal {
    const char* what;
    std::function<long()> call;
    int error;
  };
  std::vector<HostEntry> none;
  const Refusal refusals[] = {
      {"read a directory", [&] { return fs.openForReading(path("FBB")); }, EISDIR},
      {"write a directory", [&] { return fs.openForWriting(path("FBB")); }, EISDIR},
      {"output to a directory", [&] { return fs.openForOutput(path("FBB"), false); }, EISDIR},
      {"read a missing file", [&] { return fs.openForReading(path("FBB/none")); }, ENOENT},
      {"a file as a directory", [&] { return fs.openForReading(path("FBB/a.txt/x")); }, ENOTDIR},
      {"create in a missing directory", [&] { return fs.createFile(path("NONE/x")); }, ENOENT},
      {"remove a directory", [&] { return fs.removeFile(path("FBB/STATS")); }, EISDIR},
      {"remove a missing file", [&] { return fs.removeFile(path("FBB/none")); }, ENOENT},
      {"list a file", [&] { return fs.listDirectory(path("FBB/a.txt"), none); }, ENOTDIR},
      {"list a missing directory", [&] { return fs.listDirectory(path("NONE"), none); }, ENOENT},
      {"rename onto a file", [&] { return fs.renameFile(path("FBB/a.txt"), path("FBB/STATS")); }, EEXIST},
      {"run a plain file", [&] { return fs.checkExecutable(path("FBB/a.txt")); }, EACCES},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(r.call(), -r.error) << r.what;

  // A rename never replaces a file; a replacement does.
  write("FBB/b.txt", "b");
  EXPECT_EQ(fs.renameFile(file, path("FBB/b.txt")), -EEXIST);
  EXPECT_EQ(fs.renameFile(file, path("FBB/c.txt")), 0);
  EXPECT_EQ(read("FBB/c.txt"), "ab\x1a");
  EXPECT_EQ(fs.replaceFile(path("FBB/c.txt"), path("FBB/b.txt")), 0);
  EXPECT_EQ(read("FBB/b.txt"), "ab\x1a");
  EXPECT_EQ(fs.removeFile(path("FBB/c.txt")), -ENOENT);

  HostEntry::Type type;
  EXPECT_EQ(fs.entryType(path("FBB"), type), 0);
  EXPECT_EQ(type, HostEntry::Type::directory);
  std::vector<HostEntry> entries;
  EXPECT_EQ(fs.listDirectory(path("FBB"), entries), 0);
  EXPECT_EQ(entries.size(), 3u);  // STATS, SYSTEM, b.txt
  // A visit is shown only what it wants, with its type.
  Starting s("S");
  EXPECT_EQ(fs.visitDirectory(path("FBB"), s), 0);
  ASSERT_EQ(s.entries.size(), 2u);
  EXPECT_EQ(s.entries[0].type, HostEntry::Type::directory);
  EXPECT_EQ(s.entries[1].type, HostEntry::Type::directory);
}

TEST_P(FileSystems, OutputTemporariesAndStatus) {
  // Output cuts a file or appends to it, and makes it when it is missing.
  write("FBB/out.txt", "first");
  int h = fs.openForOutput(path("FBB/out.txt"), true);
  ASSERT_GE(h, 0);
  EXPECT_EQ(fs.writeBytes(h, "+more", 5), 5);
  EXPECT_EQ(fs.closeFile(h), 0);
  EXPECT_EQ(read("FBB/out.txt"), "first+more");
  write("FBB/out.txt", "new");
  EXPECT_EQ(read("FBB/out.txt"), "new");

  // A temporary file gets a name of its own and the mode asked for.
  std::string one = path("FBB/.tmp.XXXXXX");
  std::string two = one;
  const UniqueFd a(fs, fs.createTemporary(one, 0600));
  const UniqueFd b(fs, fs.createTemporary(two, kNewFileMode));
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NE(one, two);
  EXPECT_EQ(one.size(), path("FBB/.tmp.XXXXXX").size());
  EntryStatus sa, sb, sc;
  ASSERT_EQ(fs.entryStatus(one, sa), 0);
  ASSERT_EQ(fs.entryStatus(two, sb), 0);
  EXPECT_EQ(sa.mode, 0600u);
  EXPECT_EQ(sa.type, HostEntry::Type::regular);
  EXPECT_FALSE(sa.device == sb.device && sa.inode == sb.inode);
  std::string missingDirectory = path("NONE/.tmp.XXXXXX");
  EXPECT_EQ(fs.createTemporary(missingDirectory, 0600), -ENOENT);

  // Two paths of one file have one identity, and resolve to one path.
  ASSERT_EQ(fs.entryStatus(path("FBB/STATS/../.") + one.substr(one.rfind('/')), sc), 0);
  EXPECT_TRUE(sa.device == sc.device && sa.inode == sc.inode);
  std::string resolved;
  EXPECT_EQ(fs.resolvePath(path("FBB/STATS/.."), resolved), 0);
  std::string expected;
  ASSERT_EQ(fs.resolvePath(path("FBB"), expected), 0);
  EXPECT_EQ(resolved, expected);
  EXPECT_EQ(fs.resolvePath(path("FBB/none"), resolved), -ENOENT);
  EXPECT_EQ(fs.entryStatus(path("FBB/none"), sc), -ENOENT);
}

// A private directory (the dry run's scratch copy) lets no other user in,
// whatever the umask lets through.
TEST(PrivateDirectory, OnlyItsOwnerMayEnter) {
  testsupport::TempDrive drive;
  const mode_t saved = ::umask(022);
  const std::string path = drive.root() + "/scratch";
  const int made = hostFileSystem().createPrivateDirectory(path);
  ::umask(saved);
  ASSERT_EQ(made, 0);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(hostFileSystem().createPrivateDirectory(path), -EEXIST);
}

// A rename that replaces nothing, on the real disk: by the host's own call,
// and by a new link and the old name's removal where the host has none; a
// removal that fails takes the new link away again.
TEST(RenameNoReplace, OntoANewNameOnlyAndTheFileAsItWasOtherwise) {
  struct Case {
    const char* what;
    bool byLink;          // renameByLink instead of the file system's call
    bool targetExists;
    bool removalFails;    // the old name's removal is refused (EACCES)
    int result;
  };
  const Case cases[] = {
      {"onto a new name", false, false, false, 0},
      {"onto an existing name", false, true, false, -EEXIST},
      {"by link onto a new name", true, false, false, 0},
      {"by link onto an existing name", true, true, false, -EEXIST},
      {"by link, the old name kept", true, false, true, -EACCES},
  };
  host::LinkCalls refusedRemoval;
  refusedRemoval.unlink = [](const char* path) {
    if (std::string_view(path).ends_with("/from")) {
      errno = EACCES;
      return -1;
    }
    return ::unlink(path);
  };
  for (const Case& c : cases) {
    testsupport::TempDirectory directory;
    const std::string from = directory.path("from"), to = directory.path("to");
    testsupport::writeFile(from, "moved");
    if (c.targetExists) testsupport::writeFile(to, "there");
    const int r = !c.byLink        ? hostFileSystem().renameNoReplace(from, to)
                  : c.removalFails ? host::renameByLink(from, to, refusedRemoval)
                                   : host::renameByLink(from, to);
    EXPECT_EQ(r, c.result) << c.what;
    const bool moved = r == 0;
    EXPECT_EQ(testsupport::readFile(from), moved ? "<missing>" : "moved") << c.what;
    EXPECT_EQ(testsupport::readFile(to), moved ? "moved" : c.targetExists ? "there" : "<missing>") << c.what;
    struct stat st {};
    ASSERT_EQ(::stat((moved ? to : from).c_str(), &st), 0) << c.what;
    EXPECT_EQ(st.st_nlink, 1u) << c.what;  // one name for the file, never two
  }
}

TEST(UniqueFd, ClosesOnceAndKeepsTheRefusal) {
  testsupport::MemoryFileSystem fs;
  fs.write("/a.txt", "x");
  {
    UniqueFd a(fs, fs.openForReading("/a.txt"));
    EXPECT_EQ(fs.openHandles(), 1);
    UniqueFd b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(b.close(), 0);
    EXPECT_EQ(b.close(), 0);
    UniqueFd missing(fs, fs.openForReading("/none"));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error(), -ENOENT);
    UniqueFd kept(fs, fs.openForReading("/a.txt"));
    EXPECT_EQ(fs.closeFile(kept.release()), 0);
  }
  EXPECT_EQ(fs.openHandles(), 0);
}

// A listing kept from one listing to the next has the entries of a new
// one after every kind of change to the directory, by this program or by
// another, and after changes to the directory itself.
TEST(KeptListings, FollowEveryChange) {
  testsupport::TempDrive drive;
  drive.makeDirectory("FBB/STATS");
  FileSystem& kept = hostFileSystemKeepingListings();
  const std::string stats = drive.path("FBB/STATS");
  // The entries a visit shows, sorted: all of them, or those whose names
  // start with "s" (a lookup that leaves the others' types alone).
  const auto sorted = [](FileSystem& fs, const std::string& directory, bool all) {
    Starting some("s");
    const int r = all ? fs.listDirectory(directory, some.entries) : fs.visitDirectory(directory, some);
    std::vector<std::string> names;
    for (const HostEntry& e : some.entries) names.push_back(e.name + ":" + std::to_string(static_cast<int>(e.type)));
    std::sort(names.begin(), names.end());
    return std::to_string(r) + " " + ::testing::PrintToString(names);
  };
  const auto expectSame = [&](const char* after) {
    EXPECT_EQ(sorted(kept, stats, false), sorted(hostFileSystem(), stats, false)) << after;
    EXPECT_EQ(sorted(kept, stats, true), sorted(hostFileSystem(), stats, true)) << after;
  };
  drive.write("FBB/STATS/status.2sa", "x");
  expectSame("the first listing");
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"a file made", [&] { drive.write("FBB/STATS/ea4abc.pmi", "x"); }},
      {"a file made through the file system", [&] { EXPECT_EQ(kept.createFile(stats + "/ea1def.pmi"), 0); }},
      {"a file removed", [&] { std::filesystem::remove(stats + "/ea4abc.pmi"); }},
      {"a file renamed", [&] { std::filesystem::rename(stats + "/ea1def.pmi", stats + "/mail.in"); }},
      {"a file renamed over another", [&] { std::filesystem::rename(stats + "/mail.in", stats + "/status.2sa"); }},
      {"a directory made", [&] { std::filesystem::create_directory(stats + "/sub"); }},
      {"a link made", [&] { std::filesystem::create_symlink(stats + "/sub", stats + "/link"); }},
      {"the link's target turned into a file",
       [&] {
         std::filesystem::remove(stats + "/sub");
         drive.write("FBB/STATS/sub", "x");
       }},
      {"the link left dangling", [&] { std::filesystem::remove(stats + "/sub"); }},
      {"a FIFO made", [&] { ASSERT_EQ(::mkfifo((stats + "/sfifo").c_str(), 0600), 0); }},
      {"a file renamed over by a link to a directory",
       [&] {
         drive.write("FBB/STATS/sfile", "x");
         std::filesystem::create_directory(stats + "/sdir");
         std::filesystem::create_symlink(stats + "/sdir", stats + "/slink");
         std::filesystem::rename(stats + "/slink", stats + "/sfile");
       }},
      {"a directory renamed over another",
       [&] {
         std::filesystem::remove(stats + "/sfifo");
         std::filesystem::create_directory(stats + "/sdir2");
         std::filesystem::rename(stats + "/sdir2", stats + "/sdir");
       }},
      {"many files made, every other one removed",
       [&] {
         for (int i = 0; i < 40; ++i) drive.write("FBB/STATS/s" + std::to_string(i) + ".pmi", "x");
         for (int i = 0; i < 40; i += 2) std::filesystem::remove(stats + "/s" + std::to_string(i) + ".pmi");
       }},
      {"the directory moved and another made in its place",
       [&] {
         std::filesystem::rename(stats, drive.path("FBB/OLD"));
         drive.makeDirectory("FBB/STATS");
         drive.write("FBB/STATS/new.txt", "x");
       }},
      {"its parent renamed and made again",
       [&] {
         std::filesystem::rename(drive.path("FBB"), drive.path("FBB2"));
         drive.makeDirectory("FBB/STATS");
       }},
      {"the directory removed", [&] { std::filesystem::remove(stats); }},
  };
  for (const auto& [what, change] : changes) {
    change();
    expectSame(what);
  }
  // Let go, the listings are read anew.
  drive.makeDirectory("FBB/STATS");
  expectSame("a directory made again");
  kept.stopKeepingListings();
  drive.write("FBB/STATS/after.pmi", "x");
  expectSame("a file made after the listings were let go");
}

}  // namespace
}  // namespace corvelan::dos
