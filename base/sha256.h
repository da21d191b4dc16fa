// SHA-256 of a byte stream, fed in pieces of any size: what a report's
// import file is known by in the record of hand-offs. No allocation; the
// state is a few hundred bytes. On a processor with the SHA instructions
// the blocks are compressed by them (a report of a large station is tens
// of megabytes), else by the portable rounds; both give the same digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvelan {

class Sha256 {
 public:
  Sha256();
  void add(const char* bytes, std::size_t count);
  void add(std::string_view bytes) { add(bytes.data(), bytes.size()); }
  // The digest of every byte added; the object is spent afterwards.
  std::array<std::uint8_t, 32> finish();
  // The digest as 64 lower-case hexadecimal digits.
  std::string finishHex();

 private:
  void compress(const std::uint8_t* blocks, std::size_t count);

  std::uint32_t state_[8];
  std::uint8_t block_[64];
  std::size_t filled_ = 0;
  std::uint64_t length_ = 0;  // bytes added
};

// The digest of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// Whether the SHA instructions compress the blocks; false makes every digest
// that starts afterwards use the portable rounds (for tests of both).
bool sha256UsesInstructions();
void sha256UseInstructions(bool use);

}  // namespace corvelan
