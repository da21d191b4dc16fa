// The partner scan of a large station on files in memory, so that only the
// scan's own work is timed: 1000 partners, a LOG.T of a million lines of
// about 70 bytes (the partners spread through lines of stations nobody
// lists), read in 512-byte reads.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "stats/scan.h"
#include "testsupport/memory_run.h"

namespace {

using corvelan::testsupport::MemoryRun;

constexpr int kPartners = 1000;
constexpr int kLines = 1000000;

// A LOG.T line: the name from column 3, the figures right-aligned in their
// columns.
std::string logLine(const std::string& name, std::mt19937& random) {
  std::string line(67, ' ');
  line.replace(2, name.size(), name);
  const auto right = [&](std::size_t last, int value) {
    const std::string text = std::to_string(value);
    line.replace(last - text.size(), text.size(), text);
  };
  right(20, static_cast<int>(random() % 999));
  right(32, static_cast<int>(random() % 999999));
  right(44, static_cast<int>(random() % 999));
  right(56, static_cast<int>(random() % 999999));
  right(67, static_cast<int>(random() % 9999));
  return line;
}

struct Station {
  std::string list;
  std::string log;
};

const Station& largeStation() {
  static const Station station = [] {
    Station s;
    std::mt19937 random(1);
    std::vector<std::string> partners;
    for (int i = 0; i < kPartners; ++i) {
      std::string name = "E";
      name += static_cast<char>('A' + i % 26);
      name += std::to_string(i % 10);
      for (int k = 0, n = i; k < 3; ++k, n /= 26) name += static_cast<char>('A' + n % 26);
      partners.push_back(name);
      s.list += name + "\r\n";
    }
    s.list += "94\r\n";
    s.log = "FORWARDING STATISTICS\r\nStation:                EA4BBS\r\n\r\n\r\n\r\n";
    s.log += "Period:" + std::string(32, ' ') + "01/12    31/12\r\n\r\n";
    s.log.reserve(static_cast<std::size_t>(kLines) * 69);
    for (int i = 7; i < kLines; ++i) {
      const bool partner = random() % (kLines / kPartners) == 0;
      char other[8];
      std::snprintf(other, sizeof other, "X%05u", static_cast<unsigned>(random() % 100000));
      s.log += logLine(partner ? partners[random() % partners.size()] : other, random) + "\r\n";
    }
    return s;
  }();
  return station;
}

void onePassScan(benchmark::State& state) {
  const Station& station = largeStation();
  for (auto _ : state) {
    state.PauseTiming();
    auto r = std::make_unique<MemoryRun>("/c/FBB/STATS/STATUS.2SA", station.list, "/c/FBB/STATS");
    r->fs.write("/c/FBB/STATS/LOG.T", station.log);
    state.ResumeTiming();
    corvelan::scanPartners(r->run);
    r->channels.closeAllChannels();
    state.PauseTiming();
    benchmark::DoNotOptimize(r->fs.read("/c/FBB/STATS/STATUS.SYS").size());
    r.reset();  // the memory given back is not the scan's work
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * station.log.size()));
}
BENCHMARK(onePassScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
