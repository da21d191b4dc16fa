/*
 * Pins down the edges of the text operations: positions at and past the end, negative counts, the
 * length limit and the unsigned byte order. Cases that must fail go through failureOf, whose
 * result is compared with the expected failure number. The file also covers how environment file
 * values are quoted and which texts failures are shown with.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include "base/failure.h"
#include "base/shellquote.h"
#include "testsupport/failures.h"

namespace corvelan {
namespace {

TEST(Text, SubstringBounds) {
  struct Case { int start, length; const char* want; };
  // Start 4 is offset 3, the size of "ABC", so nothing is left; start 3 leaves one byte of the
  // five asked for.
  const Case cases[] = {{4, 1, ""}, {3, 5, "C"}, {2, 0, ""}, {1, 3, "ABC"}, {1, 32767, "ABC"}, {2, 1, "B"}};
  for (const Case& c : cases) EXPECT_EQ(substring("ABC", c.start, c.length), c.want) << c.start << "," << c.length;
  EXPECT_EQ(substring("", 1, 0), "");
  EXPECT_EQ(substring("", 1, 9), "");
  EXPECT_EQ(testsupport::failureOf([] { substring("ABC", 0, 1); }), failure::illegalFunctionCall);
  EXPECT_EQ(testsupport::failureOf([] { substring("ABC", 1, -1); }), failure::illegalFunctionCall);
  // A start past the end gives an empty text only when the length is valid; the negative length is
  // found first.
  EXPECT_EQ(testsupport::failureOf([] { substring("ABC", 5, -1); }), failure::illegalFunctionCall);
}

TEST(Text, ColumnRanges) {
  const Text line30(30, 'x');
  // Columns 26 to 33 ask for 8 bytes from offset 25, and a 30-byte line has 5 of them left. With
  // 25 bytes the offset equals the size, so the result is empty.
  EXPECT_EQ(columns(line30, 26, 33).size(), 5u);
  EXPECT_EQ(columns(Text(25, 'x'), 26, 33), "");
  EXPECT_EQ(columns("  EA4ABC rest", 3, 8), "EA4ABC");
}

TEST(Text, LeftRightTrim) {
  EXPECT_EQ(leftPart("ABC", 0), "");
  EXPECT_EQ(leftPart("ABC", 9), "ABC");
  EXPECT_EQ(rightPart("ABC", 2), "BC");
  EXPECT_EQ(rightPart("ABC", 0), "");
  EXPECT_EQ(rightPart("ABC", 5), "ABC");
  EXPECT_EQ(testsupport::failureOf([] { leftPart("ABC", -1); }), failure::illegalFunctionCall);
  EXPECT_EQ(testsupport::failureOf([] { rightPart("ABC", -1); }), failure::illegalFunctionCall);
  EXPECT_EQ(trimLeadingBlanks("  A B "), "A B ");
  // A tab is not trimmed, although isBlank counts it as a blank.
  EXPECT_EQ(trimLeadingBlanks("\tA"), "\tA");
  EXPECT_EQ(trimLeadingBlanks("   "), "");
}

TEST(Text, JoinLimit) {
  EXPECT_EQ(joinTexts(Text(16384, 'a'), Text(16383, 'b')).size(), 32767u);
  // The sum is 32768, one byte over the limit that the line above just reaches.
  EXPECT_EQ(testsupport::failureOf([] { joinTexts(Text(16384, 'a'), Text(16384, 'b')); }), failure::illegalFunctionCall);
  EXPECT_EQ(joinTexts(Text(32767, 'a'), "").size(), 32767u);
}

TEST(Text, CompareByUnsignedBytes) {
  EXPECT_EQ(compareTexts("", "0"), Ordering::less);
  EXPECT_EQ(compareTexts("AB", "ABC"), Ordering::less);
  EXPECT_EQ(compareTexts("B", "ABC"), Ordering::greater);
  // As unsigned bytes these are 90 and 165; as signed ones the second would be -91 and sort first.
  EXPECT_EQ(compareTexts("\x5A", "\xA5"), Ordering::less);
  EXPECT_EQ(compareTexts("A", "a"), Ordering::less);
  // The view starts inside a longer literal, so equality has to come from the bytes and the
  // length, not from where they are stored.
  EXPECT_EQ(compareTexts(Text("EA4ABC"), std::string_view("xEA4ABC").substr(1)), Ordering::equal);
}

// As systemd reads an EnvironmentFile: plain where that keeps the value,
// else in double quotes with \ before " \ ` $.
TEST(Text, EnvironmentFileValues) {
  struct Case { const char* value; const char* written; };
  // A blank, a single quote or # brings the double quotes but gets no backslash. The empty value
  // is quoted too, since it never counts as plain.
  const Case cases[] = {{"/srv/corvelan/C", "/srv/corvelan/C"},
                        {"/srv/my station", "\"/srv/my station\""},
                        {"/srv/s p'q", "\"/srv/s p'q\""},
                        {"/srv/a\"b\\c", "\"/srv/a\\\"b\\\\c\""},
                        {"/srv/$HOME`x`", "\"/srv/\\$HOME\\`x\\`\""},
                        {"#first", "\"#first\""},
                        {"", "\"\""}};
  for (const Case& c : cases) EXPECT_EQ(environmentFileValue(c.value), c.written) << c.value;
}

TEST(Failure, TextsAndUnknownNumbers) {
  EXPECT_EQ(failureText({FailureKind::numbered, failure::fileNotFound}), "File not found");
  // A number without a text of its own still yields a text.
  EXPECT_EQ(failureText({FailureKind::numbered, 200}), "Unprintable error");
  EXPECT_EQ(failureText({FailureKind::memoryChain, memoryChainFailure::farHeapCorrupt}), "Far heap corrupt");
}

}  // namespace
}  // namespace corvelan
