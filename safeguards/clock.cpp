#include "safeguards/clock.h"

#include <time.h>

#include <cerrno>

namespace corvelan {

namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  std::int64_t wallSeconds() override { return static_cast<std::int64_t>(::time(nullptr)); }
  void sleepFor(std::chrono::steady_clock::duration d) override {
    if (d <= d.zero()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }
};

}  // namespace

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace corvelan
