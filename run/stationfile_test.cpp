// The diagnostics' reading of a station file splits it into the same lines
// as the run's channels.
#include "run/stationfile.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testsupport/temp_drive.h"
#include "textio/channels.h"

namespace corvelan {
namespace {

// Each round writes one random text to a fresh temporary drive, reads it through a channel and
// then through readStationFile, and takes the channel's lines as the right answer.
TEST(StationFile, SameLinesAsTheChannels) {
  // A fixed seed repeats the same texts, so that a failure can be met again.
  std::mt19937 random(7);
  // The length 7 takes in the literal's own terminating NUL, so with the one appended the set has
  // eight bytes: picks 0 to 7 of the 41 choose from it, the rest give 'x'.
  const std::string bytes = std::string("ab \r\n\x1A", 7) + std::string(1, '\0');
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // Length 0 tests the empty file as well.
    const int length = std::uniform_int_distribution<int>(0, 1200)(random);
    for (int i = 0; i < length; ++i) {
      // Mostly ordinary bytes, so that runs of them are long.
      const int pick = std::uniform_int_distribution<int>(0, 40)(random);
      text += pick < static_cast<int>(bytes.size()) ? bytes[static_cast<std::size_t>(pick)] : 'x';
    }
    testsupport::TempDrive drive;
    drive.write("in.txt", text);

    ChannelTable channels(dos::hostFileSystem(), drive.drives());
    channels.openForReading(1, "IN.TXT");
    std::vector<std::string> expected;
    while (!channels.atEndOfFile(1)) expected.push_back(channels.readLine(1));
    channels.closeAllChannels();

    std::vector<std::string> lines;
    const StationFile file = readStationFile(dos::hostFileSystem(), drive.drives(), "IN.TXT",
                                             [&](std::int64_t, std::string_view line) { lines.emplace_back(line); });
    EXPECT_TRUE(file.present);
    EXPECT_EQ(lines, expected) << testing::PrintToString(text);
    EXPECT_EQ(file.lines, static_cast<std::int64_t>(expected.size()));
    // One differing text is enough; later rounds would only bury it.
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace corvelan
