/*
 * Checks the exact bytes notice writes, by pointing the standard error descriptor at an unlinked
 * scratch file while the notices run.
 */
#include "base/notice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace corvelan {
namespace {

// Runs `body` with standard error sent to a scratch file and returns what
// reached it.
template <typename Body>
std::string capturedStderr(Body body) {
  char name[] = "/tmp/corvelan-notice-XXXXXX";
  const int fd = ::mkstemp(name);
  EXPECT_GE(fd, 0);
  ::unlink(name);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(fd, STDERR_FILENO);
  body();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  // At most 4096 bytes are returned. pread takes its own offset, because the writes moved the one
  // shared with fd.
  std::string out(4096, '\0');
  const ssize_t n = ::pread(fd, out.data(), out.size(), 0);
  ::close(fd);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

TEST(Notice, OneLineEachWithTheProgramInFront) {
  const std::string out = capturedStderr([] {
    notice("07/94: 2 message(s) handed over");
    setNoticeProgram("corvelan-command");
    notice("");
    // The name is process-wide, so it is put back for later tests.
    setNoticeProgram("corvelan");
  });
  EXPECT_EQ(out, "corvelan: 07/94: 2 message(s) handed over\ncorvelan-command: \n");
}

}  // namespace
}  // namespace corvelan
