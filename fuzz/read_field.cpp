// Fuzzes readField together with readLine: the first 8 bytes choose, bit
// by bit, which of the two each read is (all fields for a shorter input);
// the rest is the file, read to its end and compared with the plain reader
// (channel_drive.h says what is checked), then again with nextLine for the
// line reads.
#include <cstring>

#include "fuzz/channel_drive.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint64_t fieldReads = ~0ULL;
  if (size >= sizeof fieldReads) {
    std::memcpy(&fieldReads, data, sizeof fieldReads);
    data += sizeof fieldReads;
    size -= sizeof fieldReads;
  }
  corvelan::fuzz::readToTheEnd(corvelan::fuzz::bytesOf(data, size), fieldReads);
  corvelan::fuzz::readToTheEnd(corvelan::fuzz::bytesOf(data, size), fieldReads, true);
  return 0;
}
