// Stage 2 on files in memory: the report number from the last line of
// STATUS.BAT, at the bound of the reading attempts.
#include "sequence/sequence.h"

#include <gtest/gtest.h>

#include "testsupport/memory_run.h"

namespace corvelan {
namespace {

struct Batch {
  const char* what;
  std::string bytes;
  std::string reportNumber;
  bool leftOpen;  // the attempts ran out: channel 1 stays open on STATUS.BAT
};

void PrintTo(const Batch& b, std::ostream* os) { *os << b.what; }

class ReportNumber : public ::testing::TestWithParam<Batch> {};

TEST_P(ReportNumber, FromTheLastLineWithinTheAttempts) {
  const Batch& b = GetParam();
  testsupport::MemoryRun memory("/c/FBB/STATS/STATUS.BAT", b.bytes, "/c/FBB/STATS");
  ChannelTable& channels = memory.channels;
  corvelan::Run& run = memory.run;
  readReportNumber(run);
  EXPECT_EQ(run.context.reportNumber, b.reportNumber);
  EXPECT_EQ(channels.isOpen(channel::kBatch), b.leftOpen);
  channels.closeAllChannels();
}

INSTANTIATE_TEST_SUITE_P(
    Batches, ReportNumber,
    ::testing::Values(Batch{"last_two_characters", "@ECHO OFF\r\nREM 07\r\n", "07", false},
                      Batch{"one_character", "COPY A B\r\n7\r\n", "7", false},
                      Batch{"empty_last_line", "REM 07\r\n\r\n", "", false},
                      Batch{"one_byte_more_than_lines", "7\r", "7", false},
                      Batch{"as_many_lines_as_bytes", "7", "", true},
                      Batch{"bare_carriage_returns", "\r\r\r", "", true},
                      Batch{"empty", "", "", true}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace corvelan
