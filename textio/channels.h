// The numbered text channels: files open for reading or writing on channel
// numbers 1 to 255, each with its 512-byte buffer and its print position.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "base/text.h"
#include "dos/drives.h"
#include "dos/filesystem.h"

namespace corvelan {

struct TextChannel;  // defined in channels.cpp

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
  // one write to the file system (or a few, for many pieces).
  void writeBytesInTurn(int channel, std::span<const std::string_view> pieces);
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
