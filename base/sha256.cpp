/*
 * Computes SHA-256 over bytes that may arrive in pieces. add passes whole 64-byte blocks to
 * compress and keeps the remainder in block_; finish pads that remainder, compresses it and reads
 * the digest out of state_. compress chooses between portable code and the processor's SHA
 * instructions by a process-wide switch, and both leave the state in the same layout, so they can
 * alternate even within one message. finish does not restore the starting state, so each message
 * needs a new object.
 */
#include "base/sha256.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace corvelan {

namespace {

// One word per round, in round order; the instruction path loads them four at a time from the same
// array.
constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void compressPortable(std::uint32_t* state_, const std::uint8_t* p) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // The bytes are widened to 32 unsigned bits before the shift; as plain int, a byte of 0x80 or
    // more shifted by 24 would reach the sign bit.
    w[i] = std::uint32_t{p[4 * i]} << 24 | std::uint32_t{p[4 * i + 1]} << 16 | std::uint32_t{p[4 * i + 2]} << 8 |
           std::uint32_t{p[4 * i + 3]};
  }
  // Each further word mixes the words 16, 15, 7 and 2 places before it, so the schedule has to be
  // filled in rising order.
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The variables move along by one from the far end, so each takes its neighbour's value before
    // that is overwritten; e needs the old d for the same reason.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The block's result is added to the state it started from, modulo 2^32, and not stored over it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

#if defined(__x86_64__)
// The rounds by the processor's SHA instructions, four at a time: the state
// is held as the pairs ABEF and CDGH the instructions take.
__attribute__((target("sha,sse4.1,ssse3"))) void compressInstructions(std::uint32_t* state, const std::uint8_t* p,
                                                                      std::size_t count) {
  const __m128i order = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);  // big-endian words
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // The names list the words from the highest lane down. Loading puts state[0] in the lowest lane,
  // so a, b, c, d reads as dcba, and the shuffles regroup the eight words into the two pairs.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, p += 64) {
    const __m128i savedAbef = abef, savedCdgh = cdgh;
    __m128i w[4];
    for (int i = 0; i < 4; ++i) {
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), order);
    }
    for (int group = 0; group < 16; ++group) {
      // w is a ring holding the last sixteen schedule words. In group 4, w[0] with words 0 to 3 is
      // replaced by words 16 to 19, made from all four vectors.
      __m128i& current = w[group % 4];
      if (group >= 4) {
        // The next four words of the schedule from the sixteen before them.
        const __m128i& w16 = current;  // words i-16 .. i-13
        const __m128i& w12 = w[(group + 1) % 4];
        const __m128i& w8 = w[(group + 2) % 4];
        const __m128i& w4 = w[(group + 3) % 4];
        // The alignr picks the words seven to four places back, in group 4 words 9 to 12. w16 is
        // the same vector as current, so it must be used here before current is assigned.
        const __m128i mixed = _mm_add_epi32(_mm_sha256msg1_epu32(w16, w12), _mm_alignr_epi8(w4, w8, 4));
        current = _mm_sha256msg2_epu32(mixed, w4);
      }
      __m128i k = _mm_add_epi32(current, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * group)));
      // Each instruction does two rounds with the two low words of k and returns the new ABEF,
      // while the old ABEF becomes the new CDGH. The two variables thus swap roles here, and the
      // second call swaps them back.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
      // Brings the two upper words down for the group's other two rounds.
      k = _mm_shuffle_epi32(k, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
    }
    abef = _mm_add_epi32(abef, savedAbef);
    cdgh = _mm_add_epi32(cdgh, savedCdgh);
  }
  // Undoes the regrouping, so that state again holds a to h in order, as compressPortable expects.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

// The processor's own word on it (CPUID), which g++ and clang read alike:
// leaf 1 for SSSE3 and SSE4.1, leaf 7 for the SHA extensions.
bool processorHasInstructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  // These bits must be taken out now, because the next query overwrites c.
  const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return ssse3 && sse41 && (b & bit_SHA) != 0;
}
#else
// Not called on other processors: processorHasInstructions is false there, which keeps the switch
// off.
void compressInstructions(std::uint32_t*, const std::uint8_t*, std::size_t) {}
bool processorHasInstructions() { return false; }
#endif

// The processor is asked on first use, and the reference lets sha256UseInstructions change the
// stored answer.
bool& useInstructions() {
  static bool use = processorHasInstructions();
  return use;
}

}  // namespace

bool sha256UsesInstructions() { return useInstructions(); }
// Asking for the instructions on a processor without them leaves the portable code in use.
void sha256UseInstructions(bool use) { useInstructions() = use && processorHasInstructions(); }

Sha256::Sha256() { std::memcpy(state_, kInitial, sizeof state_); }

void Sha256::compress(const std::uint8_t* blocks, std::size_t count) {
  if (useInstructions()) {
    compressInstructions(state_, blocks, count);
    return;
  }
  for (; count > 0; --count, blocks += 64) compressPortable(state_, blocks);
}

void Sha256::add(const char* bytes, std::size_t count) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes);
  length_ += count;
  // Tops up a block left from an earlier call. With 60 bytes waiting and 100 added, 4 complete the
  // block, 64 are compressed directly and 32 are kept.
  if (filled_ > 0) {
    const std::size_t take = count < 64 - filled_ ? count : 64 - filled_;
    std::memcpy(block_ + filled_, p, take);
    filled_ += take;
    p += take;
    count -= take;
    // Without this return the copy at the end would overwrite the start of the partial block. It
    // also means filled_ is below 64 whenever add returns.
    if (filled_ < 64) return;
    compress(block_, 1);
    filled_ = 0;
  }
  // Whole blocks straight from the caller's bytes.
  compress(p, count / 64);
  p += count / 64 * 64;
  count %= 64;
  std::memcpy(block_, p, count);
  filled_ = count;
}

std::array<std::uint8_t, 32> Sha256::finish() {
  const std::uint64_t bits = length_ * 8;
  // A 1 bit, zeros up to 56 bytes of the last block, the length in bits.
  block_[filled_++] = 0x80;
  // The length needs the last 8 bytes. A remainder of 55 bytes plus the 0x80 just leaves them
  // free; with 56, this block is filled with zeros and the length goes into another.
  if (filled_ > 56) {
    std::memset(block_ + filled_, 0, 64 - filled_);
    compress(block_, 1);
    filled_ = 0;
  }
  std::memset(block_ + filled_, 0, 56 - filled_);
  // Highest byte first: a 3-byte message has 24 bits, so block_[63] is 24 and the seven bytes
  // before it are 0.
  for (int i = 0; i < 8; ++i) block_[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  compress(block_, 1);
  filled_ = 0;
  std::array<std::uint8_t, 32> digest{};
  // Takes each state word from its highest byte down: digest[5] is state_[1] shifted right by 16.
  for (int i = 0; i < 32; ++i) digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

std::string Sha256::finishHex() {
  constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  // Calls finish, so it too ends the use of this object.
  for (const std::uint8_t b : finish()) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 0xF]);
  }
  return text;
}

std::string sha256Hex(std::string_view bytes) {
  Sha256 digest;
  digest.add(bytes);
  return digest.finishHex();
}

}  // namespace corvelan
