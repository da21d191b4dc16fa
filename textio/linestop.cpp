#include "textio/linestop.h"

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvelan {

namespace {

constexpr unsigned char kNul = 0x00;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kEndOfData = 0x1A;

}  // namespace

// Eight bytes are looked at a time (sixteen with SSE2): a byte equal to one
// of the four makes its lane of the mask non-zero, and the lowest lane that
// is set is the first such byte. With SSE2, sixteen bytes are first tested
// for any byte up to 0x1A, the highest of the four, which ordinary text
// seldom holds; only then are the four told apart.
const char* findLineStop(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto lanesEqual = [](std::uint64_t word, unsigned char b) {
    const std::uint64_t x = word ^ (kOnes * b);
    return (x - kOnes) & ~x & kHighs;
  };
#if defined(__SSE2__)
  // Sixteen bytes a time where the processor has SSE2 (every x86-64 does).
  const __m128i nul = _mm_setzero_si128();
  const __m128i lineFeed = _mm_set1_epi8(static_cast<char>(kLineFeed));
  const __m128i carriageReturn = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i endOfData = _mm_set1_epi8(static_cast<char>(kEndOfData));
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, endOfData), bytes);
    if (_mm_movemask_epi8(low) != 0) {
      const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, lineFeed)),
                                        _mm_or_si128(_mm_cmpeq_epi8(bytes, carriageReturn), _mm_cmpeq_epi8(bytes, endOfData)));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
      if (mask != 0) return p + std::countr_zero(mask);
    }
    p += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t stops = lanesEqual(word, kNul) | lanesEqual(word, kLineFeed) |
                                  lanesEqual(word, kCarriageReturn) | lanesEqual(word, kEndOfData);
      if (stops != 0) return p + std::countr_zero(stops) / 8;
      p += 8;
    }
  }
  while (p != end && *p != kNul && *p != kLineFeed && *p != kCarriageReturn && *p != kEndOfData) ++p;
  return p;
}

}  // namespace corvelan
