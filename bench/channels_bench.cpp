// Reading and writing a large log through a channel: 100 MB of 70-byte
// lines (68 characters and 0x0D 0x0A), the shape of a long LOG.T.
#include <benchmark/benchmark.h>

#include <string>

#include "dos/filesystem.h"
#include "testsupport/temp_drive.h"
#include "textio/channels.h"

namespace {

using corvelan::ChannelTable;
using corvelan::testsupport::TempDrive;

constexpr std::size_t kFileBytes = 100u * 1000u * 1000u;
constexpr std::size_t kLineBytes = 70;

// The number takes at most four digits, so the text is at most 8 bytes long before resize pads it
// to 68; with the line end each line has exactly 70 bytes.
std::string logLine(std::size_t n) {
  std::string line = "  EA" + std::to_string(n % 10000);
  line.resize(kLineBytes - 2, ' ');
  line[40] = '1';
  line += "\r\n";
  return line;
}

// The library may call a benchmark function several times while it settles the iteration count;
// the static drive lets those calls share one file.
TempDrive& largeLog() {
  static TempDrive drive;
  static bool written = false;
  if (!written) {
    std::string bytes;
    bytes.reserve(kFileBytes);
    // Stops at the last whole line: 1,428,571 lines make 99,999,970 bytes, 30 short of the target.
    for (std::size_t n = 0; bytes.size() + kLineBytes <= kFileBytes; ++n) bytes += logLine(n);
    drive.write("log.t", bytes);
    written = true;
  }
  return drive;
}

void readLines(benchmark::State& state) {
  // Fetched before the timed loop, so writing the file is not measured.
  TempDrive& drive = largeLog();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // A fresh table each time starts again at the first line; opening and closing are part of the
    // measured time.
    ChannelTable table(corvelan::dos::hostFileSystem(), drive.drives());
    table.openForReading(1, "LOG.T");
    std::size_t lines = 0;
    while (!table.atEndOfFile(1)) {
      benchmark::DoNotOptimize(table.readLine(1));
      ++lines;
    }
    // Asked while the channel is still open.
    bytes += table.fileSize(1);
    table.closeAllChannels();
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(bytes);
}
// Real time also counts waiting for the disk, which processor time would leave out.
BENCHMARK(readLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void writeLines(benchmark::State& state) {
  TempDrive drive;
  const std::string line = logLine(12345);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    ChannelTable table(corvelan::dos::hostFileSystem(), drive.drives());
    table.openForWriting(1, "OUT.T");
    for (std::size_t written = 0; written + kLineBytes <= kFileBytes; written += kLineBytes) {
      table.writeBytes(1, line);
    }
    bytes += table.fileSize(1);
    table.closeAllChannels();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(writeLines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
