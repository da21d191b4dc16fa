// Fuzzes readLine and nextLine: any bytes as a file, read line by line to its end and
// compared with the plain reader (channel_drive.h says what is checked).
#include "fuzz/channel_drive.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvelan::fuzz::readToTheEnd(corvelan::fuzz::bytesOf(data, size), 0);
  corvelan::fuzz::readToTheEnd(corvelan::fuzz::bytesOf(data, size), 0, true);
  return 0;
}
