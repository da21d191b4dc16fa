// A plain byte-by-byte reader of a file's data that the channel readers are
// compared with: the same line and field rules, written the simplest way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvelan::fuzz {

// What one read gives: the text, or the failure number that stops the run.
struct ReadOutcome {
  std::string text;
  int failure = 0;
  bool operator==(const ReadOutcome&) const = default;
};

class ReferenceReader {
 public:
  // `file` is the whole file; its data ends at the first 0x1A.
  explicit ReferenceReader(std::string_view file);

  bool atEnd() const { return next_ == data_.size(); }
  ReadOutcome readLine();
  ReadOutcome readField();

 private:
  ReadOutcome quotedField();
  ReadOutcome unquotedField(char first);
  bool take(char& byte);
  void lineEndAfterCarriageReturn();

  std::string_view data_;
  std::size_t next_ = 0;
};

}  // namespace corvelan::fuzz
