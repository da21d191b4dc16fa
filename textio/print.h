// Output statements: the way every line of the run is written. Items (texts
// and numbers) and column moves, each item followed by nothing, by blanks to
// the next 14-column print zone, or by the line end 0x0D 0x0A.
#pragma once

#include <optional>
#include <string_view>

#include "numbers/numbertext.h"
#include "textio/channels.h"

namespace corvelan {

enum class ItemSeparator { none, zone, lineEnd };

class OutputStatement {
 public:
  // Checks the channel first ("Bad file name or number", "Bad file mode").
  OutputStatement(ChannelTable& channels, int channel);

  // Puts a fixed-field format in force for the rest of this statement only.
  OutputStatement& setFieldFormat(std::string_view format);
  // A text item; inside a fixed-field statement: "Type mismatch".
  OutputStatement& printText(std::string_view text, ItemSeparator separator = ItemSeparator::none);
  // A number item: free format plus one blank, or the fixed field.
  OutputStatement& printNumber(double value, ItemSeparator separator = ItemSeparator::none);
  // Blanks up to column n, or a line end and blanks when already past it.
  OutputStatement& moveToColumn(int n);

 private:
  void separate(ItemSeparator separator);
  ChannelTable& channels_;
  int channel_;
  std::optional<std::string> format_;
};

}  // namespace corvelan
