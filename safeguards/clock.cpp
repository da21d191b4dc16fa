/*
 * Supplies the one Clock shared by the whole process, over the host's steady and wall clocks.
 */
#include "safeguards/clock.h"

#include <time.h>

#include "base/stop.h"

namespace corvelan {

namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  std::int64_t wallSeconds() override { return static_cast<std::int64_t>(::time(nullptr)); }
  void sleepFor(std::chrono::steady_clock::duration d) override {
    if (d <= d.zero()) return;
    // Rounded up, since cutting 1.5 ms down to 1 would return before `d` has passed.
    pauseUnlessStopped(std::chrono::ceil<std::chrono::milliseconds>(d));
  }
};

}  // namespace

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace corvelan
