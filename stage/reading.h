// The reading loop of every stage: at most as many attempts as the file has
// bytes, each attempt testing for the end of the file before it reads.
//
// The bound is the file's size when the loop starts. A file with at least
// one line end has fewer lines than bytes, so the end is seen; a file with
// as many lines as bytes (empty, one character without line end, nothing
// but bare CR bytes) spends its attempts first, and the loop's end-of-file
// actions do not happen. Each stage says what that means for it.
#pragma once

#include <cstdint>

#include "stage/run.h"

namespace corvelan {

enum class ReadingEnd {
  endOfFile,      // an attempt found the end of the file
  attemptsSpent,  // every attempt read, the end was never tested true
  stopped,        // the attempt asked to stop
};

// Attempts `first` to `last`: each records `step` as the run's place, tests
// `channel` for the end of the file and, with data left, calls `attempt(n)`
// for attempt n, which reads; it returns false to stop the loop there.
template <typename Step, typename Attempt>
ReadingEnd readAttempts(Run& run, int channel, Step step, std::int64_t first, std::int64_t last, Attempt&& attempt) {
  for (std::int64_t n = first; n <= last; ++n) {
    run.at(step);
    if (run.channels.atEndOfFile(channel)) return ReadingEnd::endOfFile;
    if (!attempt(n)) return ReadingEnd::stopped;
  }
  return ReadingEnd::attemptsSpent;
}

// The whole loop: attempts 1 to the size of the file on `channel` now.
template <typename Step, typename Attempt>
ReadingEnd readWithinFileSize(Run& run, int channel, Step step, Attempt&& attempt) {
  return readAttempts(run, channel, step, 1, run.channels.fileSize(channel), attempt);
}

}  // namespace corvelan
