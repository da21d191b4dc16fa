// The numbered text channels: files open for reading or writing on channel
// numbers 1 to 255, each with its 512-byte buffer and its print position.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "dos/drives.h"
#include "dos/filesystem.h"

namespace corvelan {

struct TextChannel;  // defined in channels.cpp

// Bytes to be written as pieces in turn, the same ones to many files (the
// copy of MSG.TXT in each message): they are kept one after another, with
// room in front for what a channel's buffer holds when they are written, so
// that a write-out of the buffer and the pieces together is one write from
// where they lie. Where the write-outs fall depends only on the buffer's
// fill when writing starts, and is worked out once for each fill met.
class PiecesInTurn {
 public:
  PiecesInTurn();
  void append(std::string_view piece);
  bool empty() const { return ends_.empty(); }

 private:
  friend class ChannelTable;
  // Bytes of the buffer and of the pieces that the write-outs take when
  // writing starts with the buffer filled to `fill`.
  std::size_t writtenOutFrom(std::size_t fill);

  std::string bytes_;              // the room for a full buffer, then the pieces
  std::vector<std::size_t> ends_;  // where each piece ends, counted after the room
  bool hasCarriageReturn_ = false;
  std::uint8_t counted_ = 0;  // bytes from 0x20 up after the last 0x0D, modulo 256
  std::vector<std::size_t> writtenOut_;  // by fill; kept only while no piece is added
};

class ChannelTable {
 public:
  ChannelTable(dos::FileSystem& fs, const dos::Drives& drives);
  ~ChannelTable();  // frees the table; closing with write-out is closeAllChannels
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  void openForReading(int channel, std::string_view name);
  void openForWriting(int channel, std::string_view name);
  // Closing writes out a writing channel's buffer (cutting the file first if
  // nothing was written out yet). A failing write-out or close frees its
  // channel before the failure is raised; the channels after it stay open
  // (the endings of a run go on closing them).
  void closeChannels(std::initializer_list<int> channels);
  void closeAllChannels();

  Text readLine(int channel);
  // The same into `line`, whose storage is reused from line to line.
  void readLine(int channel, Text& line);
  // The end-of-file test and, when it finds data, readLine: false at the end
  // of the file, else true with the line in `line`, which shows it either
  // where it lies in the channel's buffer or in `storage`; it is valid until
  // the channel is next read or closed.
  bool nextLine(int channel, std::string_view& line, Text& storage);
  Text readField(int channel);
  bool atEndOfFile(int channel);
  std::int64_t fileSize(int channel);
  void deleteFiles(std::string_view pattern);

  bool isOpen(int channel) const;
  // False only when the two open channels are known to hold different
  // files; true when they hold the same file (through a link, say) or the
  // file system cannot tell.
  bool mayShareFile(int a, int b) const;

  // The output side used by the print layout. checkForOutput raises "Bad file
  // name or number" (52) for a channel without a file and "Bad file mode"
  // (54) for one open for reading.
  void checkForOutput(int channel);
  void writeBytes(int channel, std::string_view bytes);
  // The same as writeBytes for each piece in turn, the same bytes reaching
  // the file, the buffer left the same, and a failing write-out failing the
  // same way; only the write-outs between the pieces are made together, as
  // one write to the file system (or a few, for many pieces). The room in
  // front of the pieces is used for the buffer's bytes.
  void writeBytesInTurn(int channel, PiecesInTurn& pieces);
  // Print position: characters written on the current line, modulo 256.
  int printPosition(int channel) const;

 private:
  // The open channel `channel`; "Bad file name or number" when there is none.
  TextChannel& openChannel(int channel) const;
  // A channel to read from: "Input past end of file" for a writing channel.
  TextChannel& readingChannel(int channel) const;
  void open(int channel, std::string_view name, bool forWriting);
  // True when a channel (a writing one, with `writersOnly`) holds the file of
  // that qualified name or that host path; an empty text matches nothing.
  bool holdsFile(std::string_view qualifiedName, std::string_view hostPath, bool writersOnly) const;
  bool refill(TextChannel& ch);
  int nextByte(TextChannel& ch);
  // The line from the reading position on, which holds a byte.
  void readRestOfLine(TextChannel& ch, Text& line);
  void writeOut(TextChannel& ch);
  void put(TextChannel& ch, std::string_view bytes);  // writeBytes on an open writing channel
  void writeToFile(TextChannel& ch, const char* bytes, std::size_t count);
  [[noreturn]] void abandonWriteOut(TextChannel& ch, int error);
  void closeChannel(int channel);

  dos::FileSystem& fs_;
  const dos::Drives& drives_;
  std::unique_ptr<TextChannel> channels_[256];
};

}  // namespace corvelan
