// A short number text held by value: what the number conversions return.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "base/failure.h"

namespace corvelan {

// A short number text held by value (no allocation); at most 47 bytes.
class NumberText {
 public:
  static constexpr std::size_t kCapacity = 47;
  std::string_view view() const { return std::string_view(bytes_.data(), size_); }
  std::size_t size() const { return size_; }
  // A text that would pass kCapacity is "Out of string space"; no number
  // text of the conversions comes near it.
  void push(char c) {
    checkRoom(1);
    bytes_[size_++] = c;
  }
  void append(std::string_view s) {
    checkRoom(s.size());
    std::memcpy(bytes_.data() + size_, s.data(), s.size());
    size_ += s.size();
  }
  bool operator==(std::string_view s) const { return view() == s; }

 private:
  void checkRoom(std::size_t more) const {
    if (more > kCapacity - size_) raiseFailure(failure::outOfStringSpace);
  }
  std::array<char, kCapacity> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace corvelan
