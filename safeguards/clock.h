// The time the safeguards go by: how long the hand-off has waited, how old
// a lock of the BBS is, when leftovers were found. Behind an interface so
// that a test can let hours pass in no time.
#pragma once

#include <chrono>
#include <cstdint>

namespace corvelan {

class Clock {
 public:
  virtual ~Clock() = default;
  // A time that only goes forward, for waits.
  virtual std::chrono::steady_clock::time_point now() = 0;
  // Seconds since 1970 (UTC), as file times are kept.
  virtual std::int64_t wallSeconds() = 0;
  // Returns after `d` has passed, or sooner once a stop is noted (base/stop.h).
  virtual void sleepFor(std::chrono::steady_clock::duration d) = 0;
};

// The host's clocks.
Clock& systemClock();

}  // namespace corvelan
