// Telling a process from a later one of the same id.
#include "dos/processidentity.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvelan::dos {
namespace {

TEST(ProcessIdentity, AStartTimeWhileTheProcessRunsAndNoneOnceItIsGone) {
  EXPECT_FALSE(bootId().empty());
  const std::uint64_t mine = processStartTime(::getpid());
  ASSERT_GT(mine, 0u);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A name with blanks and parentheses, which a reading of the stat line
    // up to the first ")" would take fields from.
    ::prctl(PR_SET_NAME, "a) b ) c d e", 0, 0, 0);
    const char byte = 0;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const std::uint64_t its = processStartTime(child);
  EXPECT_GE(its, mine);
  EXPECT_EQ(processStartTime(child), its);  // the same process, the same time
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(processStartTime(child), 0u);
  EXPECT_EQ(processStartTime(0x7ffffffe), 0u);  // above any process id the kernel gives
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace corvelan::dos
