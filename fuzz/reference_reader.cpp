/*
 * Reads lines and fields from bytes in memory through one cursor, next_, so the two kinds of read
 * can be mixed freely. Failures come back as numbers in the ReadOutcome and are not thrown. After
 * an over-long text the cursor stays in the middle of it, so a caller should stop there.
 */
#include "fuzz/reference_reader.h"

#include "base/failure.h"

namespace corvelan::fuzz {

namespace {

constexpr std::size_t kLimit = 32766;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

ReadOutcome failed(int number) { return ReadOutcome{std::string(), number}; }

}  // namespace

// Without a 0x1A, find gives npos and the whole file is kept. The view does not own the bytes, so
// they must outlive the reader.
ReferenceReader::ReferenceReader(std::string_view file) : data_(file.substr(0, file.find('\x1A'))) {}

bool ReferenceReader::take(char& byte) {
  if (atEnd()) return false;
  byte = data_[next_++];
  return true;
}

// A 0x0D ended the line or field: a 0x0A right after it goes with it.
void ReferenceReader::lineEndAfterCarriageReturn() {
  if (!atEnd() && data_[next_] == kLineFeed) ++next_;
}

ReadOutcome ReferenceReader::readLine() {
  if (atEnd()) return failed(failure::inputPastEndOfFile);
  ReadOutcome out;
  bool afterLineFeed = false;
  char byte;
  while (take(byte)) {
    if (byte == '\0') continue;
    // A 0x0D right after a 0x0A is text and ends nothing: "A\n\rB\r\n" reads as "A\n\rB".
    if (byte == kCarriageReturn && !afterLineFeed) {
      lineEndAfterCarriageReturn();
      break;
    }
    afterLineFeed = byte == kLineFeed;
    out.text.push_back(byte);
    if (out.text.size() > kLimit) return failed(failure::illegalFunctionCall);
  }
  return out;
}

ReadOutcome ReferenceReader::readField() {
  char byte;
  do {
    if (!take(byte)) return failed(failure::inputPastEndOfFile);
  } while (byte == ' ');
  return byte == '"' ? quotedField() : unquotedField(byte);
}

ReadOutcome ReferenceReader::quotedField() {
  ReadOutcome out;
  // Counting the quote leaves room for 32765 characters of quoted text, one fewer than in a line.
  std::size_t collected = 1;  // the opening quote
  char byte;
  for (;;) {
    if (!take(byte)) return out;
    if (byte == '"') break;
    if (byte == '\0') continue;
    if (++collected > kLimit) return failed(failure::illegalFunctionCall);
    out.text.push_back(byte);
  }
  do {
    if (!take(byte)) return out;
  } while (byte == ' ');
  if (byte == kCarriageReturn) {
    lineEndAfterCarriageReturn();
  } else if (byte != ',') {
    --next_;  // begins the next read
  }
  return out;
}

ReadOutcome ReferenceReader::unquotedField(char first) {
  std::string collected;
  bool afterLineFeed = false;
  char byte = first;
  // Stepping with take uses up the comma that ends the field; at the end of the data the field is
  // what was collected.
  for (bool more = true; more && byte != ','; more = take(byte)) {
    if (byte == kLineFeed) {
      afterLineFeed = true;
      continue;
    }
    if (byte == kCarriageReturn) {
      // This 0x0D is dropped and the field goes on: "A\n\rB," gives "AB".
      if (afterLineFeed) {
        afterLineFeed = false;
        continue;
      }
      lineEndAfterCarriageReturn();
      break;
    }
    if (byte == '\0') continue;
    afterLineFeed = false;
    collected.push_back(byte);
    if (collected.size() > kLimit) return failed(failure::illegalFunctionCall);
  }
  const std::size_t firstKept = collected.find_first_not_of(" \t\n");
  if (firstKept == std::string::npos) return ReadOutcome{};
  // A quote can come first here after a tab: a tab and then "A"x gives A, and the rest is dropped.
  if (collected[firstKept] == '"') {
    const std::size_t close = collected.find('"', firstKept + 1);
    const std::size_t stop = close == std::string::npos ? collected.size() : close;
    return ReadOutcome{collected.substr(firstKept + 1, stop - firstKept - 1), 0};
  }
  const std::size_t lastKept = collected.find_last_not_of(' ');
  return ReadOutcome{collected.substr(firstKept, lastKept - firstKept + 1), 0};
}

}  // namespace corvelan::fuzz
