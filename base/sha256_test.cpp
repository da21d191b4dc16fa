// The digest against the standard's published examples, whole and fed in
// pieces of every awkward size.
#include "base/sha256.h"

#include <gtest/gtest.h>

namespace corvelan {
namespace {

struct Vector {
  std::string message;
  const char* digest;
};

std::vector<Vector> publishedVectors() {
  return {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
       "nopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
}

TEST(Sha256, PublishedVectors) {
  // By the processor's instructions where it has them, and by the portable rounds.
  const bool instructions = sha256UsesInstructions();
  for (const bool use : {instructions, false}) {
    sha256UseInstructions(use);
    for (const Vector& v : publishedVectors()) {
      EXPECT_EQ(sha256Hex(v.message), v.digest) << v.message.size() << " bytes";
      // Fed in pieces that cross the 64-byte blocks at every offset.
      for (std::size_t piece : {1, 3, 55, 56, 63, 64, 65, 1000}) {
        Sha256 fed;
        for (std::size_t at = 0; at < v.message.size(); at += piece) {
          fed.add(std::string_view(v.message).substr(at, piece));
        }
        EXPECT_EQ(fed.finishHex(), v.digest)
            << v.message.size() << " bytes in pieces of " << piece << (use ? " by the instructions" : "");
      }
    }
  }
  sha256UseInstructions(instructions);
}

}  // namespace
}  // namespace corvelan
