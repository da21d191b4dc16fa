#include "textio/linestop.h"

#include <gtest/gtest.h>

#include <string>

namespace corvelan {
namespace {

// Each byte at each place of a run long enough for the wide and the narrow
// scans: a stop byte is found there, and every other byte of 0x1A or below
// (ordinary ones a wide scan must tell apart) is passed over.
TEST(LineStop, FindsTheFirstStopByteAndNoOther) {
  const std::string bytes = std::string("\x00\x0A\x0D\x1A", 4) + "\x01\x09\x0C\x0E\x19\x1B\x20\x7F\x80\xFF";
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char b : bytes) {
        std::string run(length, 'x');
        run[at] = b;
        const bool stops = b == '\x00' || b == '\x0A' || b == '\x0D' || b == '\x1A';
        const char* found = findLineStop(run.data(), run.data() + run.size());
        EXPECT_EQ(found - run.data(), static_cast<long>(stops ? at : length)) << length << " " << at << " " << int(b);
        // A second stop after the first leaves the first found.
        if (stops && at + 1 < length) {
          run[length - 1] = '\x0D';
          EXPECT_EQ(findLineStop(run.data(), run.data() + run.size()) - run.data(), static_cast<long>(at));
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvelan
