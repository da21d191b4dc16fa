// Support for the fuzzing harnesses: the check that stops a harness on a
// broken invariant, and scratch directories for the files a harness reads.
//
// Every harness defines LLVMFuzzerTestOneInput. Built with libFuzzer it is
// fuzzed; built with replay_main.cpp it is fed the committed corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/failure.h"

namespace corvelan::fuzz {

[[noreturn]] inline void brokenInvariant(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

// A harness's input as bytes.
inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// A directory below TMPDIR that lives as long as the harness process; its
// contents are removed with it.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string below(std::string_view relative) const { return path_ + "/" + std::string(relative); }

 private:
  std::string path_;
};

// Writes a whole file (created or replaced); stops the harness when it cannot.
void writeWholeFile(const std::string& hostPath, std::string_view bytes);

// True when `number` is a numbered failure that the failure table holds.
bool isTableFailure(const RunFailure& f);

}  // namespace corvelan::fuzz

#define FUZZ_CHECK(condition)                                                   \
  do {                                                                          \
    if (!(condition)) ::corvelan::fuzz::brokenInvariant(__FILE__, __LINE__, #condition); \
  } while (0)
