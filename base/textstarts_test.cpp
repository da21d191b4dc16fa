#include "base/textstarts.h"

#include <gtest/gtest.h>

namespace corvelan {
namespace {

TEST(TextStarts, PassesOverWhatNoTextStartsLike) {
  TextStarts starts;
  for (const char* text : {"A", "EA4ABC", "EB", "\xFF\x01Z"}) starts.add(text);
  struct Case {
    const char* s;
    bool may;
  };
  const Case cases[] = {
      {"A", true},      {"B", false},  {"E", false},        // one byte: only a text of one byte
      {"EA", true},     {"EA9", true}, {"EA4ABC", true},    // two bytes or more: its first two
      {"EC", false},    {"AE", false}, {"\xFF\x01", true},  // bytes unsigned
      {"\xFF\x02", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(starts.mayEqual(c.s), c.may) << '"' << c.s << '"';
}

}  // namespace
}  // namespace corvelan
