// The BBS's lock as a run meets it: its age, the content a run of ours
// writes, and which lock a run may remove at once.
#include "safeguards/bbslock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace corvelan {
namespace {

TEST(BbsLock, OlderThanAnHourIsLeftBehind) {
  const std::int64_t now = 1'800'000'000;
  struct Case {
    std::int64_t age;
    bool old;
  };
  for (const Case& c : {Case{-60, false}, Case{0, false}, Case{3599, false}, Case{3600, false}, Case{3601, true},
                        Case{86400, true}}) {
    EXPECT_EQ(olderThanTheBbsWaits(now - c.age, now), c.old) << c.age << " s";
  }
}

TEST(BbsLock, ContentNamesTheRun) {
  const station::LockOwner owner{4242, 987654321, "6c1d2e3f-aaaa-bbbb-cccc-0123456789ab"};
  const std::string content = station::lockContent(owner);
  EXPECT_EQ(content, "corvelan run pid=4242 start=987654321 boot=6c1d2e3f-aaaa-bbbb-cccc-0123456789ab\n");
  station::LockOwner read;
  ASSERT_TRUE(station::parseLockContent(content, read));
  EXPECT_EQ(read.pid, owner.pid);
  EXPECT_EQ(read.start, owner.start);
  EXPECT_EQ(read.boot, owner.boot);
  // The BBS's empty lock, anyone else's, and ours cut short or changed.
  for (const std::string other :
       {"", "\n", "12345\n", "corvelan run pid=4242 start=9 boot=b", "corvelan run pid=4242 start=9\n",
        "corvelan run pid=0 start=9 boot=b\n", "corvelan run pid=-1 start=9 boot=b\n",
        "corvelan run pid=42x start=9 boot=b\n", "corvelan run start=9 pid=4242 boot=b\n",
        "corvelan run pid=4242 start=9 boot=b extra\n", "corvelan run pid=4242 start=9 boot=\n",
        "Corvelan run pid=4242 start=9 boot=b\n"}) {
    EXPECT_FALSE(station::parseLockContent(other, read)) << other;
  }
}

TEST(BbsLock, OnlyAKilledRunsLockIsRemovedAtOnce) {
  const std::string ours = station::lockContent({4242, 99, "boot"});
  const auto dead = [](const station::LockOwner&) { return false; };
  const auto alive = [](const station::LockOwner&) { return true; };
  EXPECT_TRUE(leftByAKilledRun(ours, true, dead));
  EXPECT_FALSE(leftByAKilledRun(ours, true, alive));   // that run still goes on
  EXPECT_FALSE(leftByAKilledRun(ours, false, dead));   // the station is not ours: a command of it may run
  EXPECT_FALSE(leftByAKilledRun("", true, dead));      // the BBS's
  EXPECT_FALSE(leftByAKilledRun("another tool\n", true, dead));
}

TEST(BbsLock, ThisRunIsAliveAndNoOtherOneIs) {
  const station::LockOwner me = thisRun();
  EXPECT_EQ(me.pid, getpid());
  EXPECT_GT(me.start, 0u);
  EXPECT_TRUE(runIsAlive(me));
  station::LockOwner later = me;
  later.start = me.start + 1;  // a process of the same id started since
  EXPECT_FALSE(runIsAlive(later));
  station::LockOwner otherBoot = me;
  otherBoot.boot = "another boot";
  EXPECT_FALSE(runIsAlive(otherBoot));
  station::LockOwner gone = me;
  gone.pid = 0x7ffffffe;  // above any process id the kernel gives
  EXPECT_FALSE(runIsAlive(gone));
}

}  // namespace
}  // namespace corvelan
