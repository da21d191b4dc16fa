#include "textio/channels.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/cause.h"
#include "base/failure.h"
#include "base/notice.h"
#include "dos/hosterrors.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "textio/linestop.h"

namespace corvelan {

namespace {

constexpr std::size_t kBufferSize = 512;
// Write-outs of one writeBytesInTurn call made as one write, up to this size.
constexpr std::size_t kStagedWriteOuts = std::size_t{1} << 20;
// A line or field holds at most this many bytes.
constexpr std::size_t kMaxReadLength = kMaxTextLength - 1;
constexpr int kNoByte = -1;

constexpr unsigned char kNul = 0x00;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kEndOfData = 0x1A;
constexpr unsigned char kBlank = 0x20;
constexpr unsigned char kTab = 0x09;
constexpr unsigned char kQuote = '"';
constexpr unsigned char kComma = ',';

void appendLimited(Text& out, const char* bytes, std::size_t count) {
  if (out.size() + count > kMaxReadLength) raiseFailure(failure::illegalFunctionCall);
  out.append(bytes, count);
}

void appendLimited(Text& out, unsigned char byte) {
  if (out.size() >= kMaxReadLength) raiseFailure(failure::illegalFunctionCall);
  out.push_back(static_cast<char>(byte));
}

}  // namespace

struct TextChannel {
  int number = 0;
  bool writing = false;
  std::string qualifiedName;  // for the already-open test
  std::string hostPath;       // the host file the name meant at open
  int handle = -1;
  // Reading: index of the next byte; writing: bytes waiting in the buffer.
  std::size_t position = 0;
  std::size_t fill = 0;  // reading: valid bytes in the buffer
  bool dataMayRemain = false;
  bool cutPending = false;
  std::uint8_t column = 0;  // print position, wraps after 255
  int lineWidth = 255;
  // The file the handle is open on, once asked for.
  bool fileKnown = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  char buffer[kBufferSize];
};

ChannelTable::ChannelTable(dos::FileSystem& fs, const dos::Drives& drives) : fs_(fs), drives_(drives) {}

ChannelTable::~ChannelTable() {
  // Handles still open are given back; their waiting bytes are not written.
  for (auto& ch : channels_) {
    if (ch) fs_.closeFile(ch->handle);
  }
}

TextChannel& ChannelTable::openChannel(int channel) const {
  if (channel < 1 || channel > 255 || !channels_[channel]) raiseFailure(failure::badFileNameOrNumber);
  return *channels_[channel];
}

TextChannel& ChannelTable::readingChannel(int channel) const {
  TextChannel& ch = openChannel(channel);
  if (ch.writing) raiseFailure(failure::inputPastEndOfFile);
  return ch;
}

bool ChannelTable::isOpen(int channel) const {
  return channel >= 1 && channel <= 255 && channels_[channel] != nullptr;
}

bool ChannelTable::holdsFile(std::string_view qualifiedName, std::string_view hostPath, bool writersOnly) const {
  for (const auto& ch : channels_) {
    if (!ch || (writersOnly && !ch->writing)) continue;
    if (!qualifiedName.empty() && ch->qualifiedName == qualifiedName) return true;
    if (!hostPath.empty() && ch->hostPath == hostPath) return true;
  }
  return false;
}

bool ChannelTable::mayShareFile(int a, int b) const {
  // An open file stays the same file: what names it is asked once a channel.
  const auto known = [&](TextChannel& ch) {
    if (ch.fileKnown) return true;
    dos::EntryStatus status;
    if (fs_.openFileStatus(ch.handle, status) < 0) return false;
    ch.fileKnown = true;
    ch.device = status.device;
    ch.inode = status.inode;
    return true;
  };
  TextChannel& first = openChannel(a);
  TextChannel& second = openChannel(b);
  if (!known(first) || !known(second)) return true;
  return first.device == second.device && first.inode == second.inode;
}

void ChannelTable::openForReading(int channel, std::string_view name) { open(channel, name, false); }

void ChannelTable::openForWriting(int channel, std::string_view name) { open(channel, name, true); }

void ChannelTable::open(int channel, std::string_view name, bool forWriting) {
  // The file is noted for the cause of a failure of this open; a
  // successful open forgets it.
  noteFailureFile(name, {});
  if (channel < 0 || channel > 255) raiseFailure(failure::badFileNameOrNumber);
  if (name.empty()) raiseFailure(failure::badFileNameOrNumber);
  const dos::QualifiedName qualified = dos::qualifyName(name, drives_);
  noteFailureFile(qualified.text, {});
  if (qualified.hasWildcard) raiseFailure(failure::badFileName);
  if (channel == 0) raiseFailure(failure::badFileNameOrNumber);
  if (channels_[channel]) raiseFailure(failure::fileAlreadyOpen);
  // A reader may share its file with other readers; a writer shares it with
  // no one.
  const bool writersOnly = !forWriting;
  if (holdsFile(qualified.text, {}, writersOnly)) raiseFailure(failure::fileAlreadyOpen);

  const dos::HostOperation op =
      forWriting ? dos::HostOperation::openForWriting : dos::HostOperation::openForReading;
  dos::HostName host;
  const int resolved = dos::resolveHostName(fs_, drives_, qualified, host);
  if (resolved < 0) dos::raiseHostFailure(dos::HostOperation::openPath, -resolved);
  noteFailureFile(qualified.text, host.path);
  // Names that differ only in blanks at the end of a part mean the same file.
  if (holdsFile({}, host.path, writersOnly)) raiseFailure(failure::fileAlreadyOpen);

  std::unique_ptr<TextChannel> ch(new (std::nothrow) TextChannel);
  if (!ch) raiseFailure(failure::outOfMemory);
  ch->number = channel;
  ch->writing = forWriting;
  ch->qualifiedName = qualified.text;
  ch->hostPath = host.path;
  ch->dataMayRemain = !forWriting;
  ch->cutPending = forWriting;

  // The file system refuses a link at the name of a file to be written and
  // anything but a regular file to be read or written; the sysop is told which.
  const auto refused = [&](int error) {
    if (forWriting && error == ELOOP) {
      notice(qualified.text + " is a symbolic link (" + host.path + "): no file is written through a link");
    } else if (error == dos::kNotARegularFile) {
      notice(qualified.text + " is no regular file (" + host.path + "): a FIFO, socket or device is not " +
             (forWriting ? "written" : "read"));
    }
    dos::raiseHostFailure(op, error);
  };
  // A missing file is made by the open itself.
  const int handle = !forWriting    ? fs_.openForReading(host.path)
                     : host.exists ? fs_.openForWriting(host.path)
                                   : fs_.openForOutput(host.path, false);
  if (handle < 0) refused(-handle);
  ch->handle = handle;
  channels_[channel] = std::move(ch);
  clearFailureCause();
}

void ChannelTable::closeChannels(std::initializer_list<int> channels) {
  for (int channel : channels) {
    if (isOpen(channel)) closeChannel(channel);
  }
}

void ChannelTable::closeAllChannels() {
  for (int channel = 1; channel <= 255; ++channel) {
    if (channels_[channel]) closeChannel(channel);
  }
}

void ChannelTable::closeChannel(int channel) {
  TextChannel& ch = *channels_[channel];
  if (ch.writing) writeOut(ch);  // a failing write-out frees the channel itself
  const int handle = ch.handle;
  const int closed = fs_.closeFile(handle);
  if (closed < 0) noteFailureFile(ch.qualifiedName, ch.hostPath);
  channels_[channel].reset();
  if (closed < 0) dos::raiseHostFailure(dos::HostOperation::close, -closed);
}

// Reading.

bool ChannelTable::refill(TextChannel& ch) {
  if (!ch.dataMayRemain) return false;
  const long got = fs_.readBytes(ch.handle, ch.buffer, kBufferSize);
  if (got < 0) {
    noteFailureFile(ch.qualifiedName, ch.hostPath);
    dos::raiseHostFailure(dos::HostOperation::read, static_cast<int>(-got));
  }
  if (got == 0) {
    ch.dataMayRemain = false;
    return false;
  }
  ch.position = 0;
  ch.fill = static_cast<std::size_t>(got);
  return true;
}

int ChannelTable::nextByte(TextChannel& ch) {
  if (!ch.dataMayRemain) return kNoByte;
  if (ch.position == ch.fill && !refill(ch)) return kNoByte;
  const auto byte = static_cast<unsigned char>(ch.buffer[ch.position++]);
  if (byte == kEndOfData) {
    --ch.position;
    ch.dataMayRemain = false;
    return kNoByte;
  }
  return byte;
}

Text ChannelTable::readLine(int channel) {
  Text line;
  readLine(channel, line);
  return line;
}

void ChannelTable::readLine(int channel, Text& line) {
  TextChannel& ch = readingChannel(channel);
  if (nextByte(ch) == kNoByte) raiseFailure(failure::inputPastEndOfFile);
  --ch.position;
  readRestOfLine(ch, line);
}

bool ChannelTable::nextLine(int channel, std::string_view& line, Text& storage) {
  TextChannel& ch = openChannel(channel);
  if (ch.writing) raiseFailure(failure::badFileMode);
  if (!ch.dataMayRemain || (ch.position == ch.fill && !refill(ch))) return false;
  // A line whose 0x0D lies in the buffer with the byte after it, and no
  // other stop byte before it, is shown where it lies; any other line is
  // read into `storage`.
  const char* start = ch.buffer + ch.position;
  const char* end = ch.buffer + ch.fill;
  const char* stop = findLineStop(start, end);
  if (end - stop >= 2 && static_cast<unsigned char>(*stop) == kCarriageReturn) {
    line = std::string_view(start, static_cast<std::size_t>(stop - start));
    ch.position = static_cast<std::size_t>(stop - ch.buffer) + 1;
    if (static_cast<unsigned char>(stop[1]) == kLineFeed) ++ch.position;
    return true;
  }
  if (stop == start && static_cast<unsigned char>(*stop) == kEndOfData) {
    ch.dataMayRemain = false;
    return false;
  }
  readRestOfLine(ch, storage);
  line = storage;
  return true;
}

void ChannelTable::readRestOfLine(TextChannel& ch, Text& line) {
  line.clear();
  bool afterLineFeed = false;  // a 0x0D right after 0x0A belongs to the line
  for (;;) {
    if (ch.position == ch.fill && !refill(ch)) return;
    const char* start = ch.buffer + ch.position;
    const char* end = ch.buffer + ch.fill;
    const char* stop = findLineStop(start, end);
    if (stop != start) {
      appendLimited(line, start, static_cast<std::size_t>(stop - start));
      afterLineFeed = false;
    }
    ch.position = static_cast<std::size_t>(stop - ch.buffer);
    if (stop == end) continue;

    const auto byte = static_cast<unsigned char>(*stop);
    ++ch.position;
    switch (byte) {
      case kNul:
        break;
      case kLineFeed:
        appendLimited(line, byte);
        afterLineFeed = true;
        break;
      case kEndOfData:
        --ch.position;
        ch.dataMayRemain = false;
        return;
      default:  // 0x0D
        if (afterLineFeed) {
          appendLimited(line, byte);
          afterLineFeed = false;
          break;
        }
        const int next = nextByte(ch);
        if (next != kNoByte && next != kLineFeed) --ch.position;
        return;
    }
  }
}

Text ChannelTable::readField(int channel) {
  TextChannel& ch = readingChannel(channel);
  int byte = nextByte(ch);
  while (byte == kBlank) byte = nextByte(ch);
  if (byte == kNoByte) raiseFailure(failure::inputPastEndOfFile);

  Text field;
  if (byte == kQuote) {
    // The opening quote counts toward the limit of collected bytes.
    std::size_t collected = 1;
    for (byte = nextByte(ch); byte != kNoByte && byte != kQuote; byte = nextByte(ch)) {
      if (byte == kNul) continue;
      if (++collected > kMaxReadLength) raiseFailure(failure::illegalFunctionCall);
      field.push_back(static_cast<char>(byte));
    }
    if (byte == kNoByte) return field;
    byte = nextByte(ch);
    while (byte == kBlank) byte = nextByte(ch);
    if (byte == kCarriageReturn) {
      byte = nextByte(ch);
      if (byte != kNoByte && byte != kLineFeed) --ch.position;
    } else if (byte != kNoByte && byte != kComma) {
      --ch.position;
    }
    return field;
  }

  Text collected;
  bool afterLineFeed = false;  // a 0x0D right after a dropped 0x0A is dropped too
  for (; byte != kNoByte && byte != kComma; byte = nextByte(ch)) {
    if (byte == kLineFeed) {
      afterLineFeed = true;
      continue;
    }
    if (byte == kCarriageReturn) {
      if (afterLineFeed) {
        afterLineFeed = false;
        continue;
      }
      byte = nextByte(ch);
      if (byte != kNoByte && byte != kLineFeed) --ch.position;
      break;
    }
    if (byte == kNul) continue;
    afterLineFeed = false;
    appendLimited(collected, static_cast<unsigned char>(byte));
  }

  std::size_t first = 0;
  while (first < collected.size()) {
    const auto b = static_cast<unsigned char>(collected[first]);
    if (b != kBlank && b != kTab && b != kLineFeed) break;
    ++first;
  }
  if (first < collected.size() && collected[first] == kQuote) {
    const std::size_t close = collected.find(static_cast<char>(kQuote), first + 1);
    const std::size_t stop = close == std::string::npos ? collected.size() : close;
    return collected.substr(first + 1, stop - first - 1);
  }
  std::size_t last = collected.size();
  while (last > first && collected[last - 1] == kBlank) --last;
  return collected.substr(first, last - first);
}

bool ChannelTable::atEndOfFile(int channel) {
  TextChannel& ch = openChannel(channel);
  if (ch.writing) raiseFailure(failure::badFileMode);
  if (nextByte(ch) == kNoByte) return true;
  --ch.position;
  return false;
}

std::int64_t ChannelTable::fileSize(int channel) {
  TextChannel& ch = openChannel(channel);
  if (ch.writing) writeOut(ch);
  const auto refused = [&](std::int64_t result) {
    if (result >= 0) return;
    noteFailureFile(ch.qualifiedName, ch.hostPath);
    dos::raiseHostFailure(dos::HostOperation::read, static_cast<int>(-result));
  };
  const std::int64_t saved = fs_.position(ch.handle);
  refused(saved);
  const std::int64_t size = fs_.seekToEnd(ch.handle);
  refused(size);
  refused(fs_.seekTo(ch.handle, saved));
  return size;
}

// Writing.

void ChannelTable::checkForOutput(int channel) {
  if (openChannel(channel).writing) return;
  raiseFailure(failure::badFileMode);
}

int ChannelTable::printPosition(int channel) const { return openChannel(channel).column; }

void ChannelTable::writeBytes(int channel, std::string_view bytes) {
  checkForOutput(channel);
  put(*channels_[channel], bytes);
}

PiecesInTurn::PiecesInTurn() : bytes_(kBufferSize, '\0') {}

void PiecesInTurn::append(std::string_view piece) {
  // The print position after the pieces: counted from the last 0x0D on, or
  // on from where it was when the pieces hold none.
  std::string_view counted = piece;
  if (const void* cr = memrchr(piece.data(), kCarriageReturn, piece.size())) {
    counted.remove_prefix(static_cast<std::size_t>(static_cast<const char*>(cr) - piece.data()) + 1);
    hasCarriageReturn_ = true;
    counted_ = 0;
  }
  unsigned count = counted_;
  for (const char c : counted) count += static_cast<unsigned char>(c) >= kBlank ? 1u : 0u;
  counted_ = static_cast<std::uint8_t>(count);

  bytes_.append(piece);
  ends_.push_back(bytes_.size() - kBufferSize);
  writtenOut_.clear();
}

std::size_t PiecesInTurn::writtenOutFrom(std::size_t fill) {
  constexpr std::size_t kNotWorkedOut = ~std::size_t{0};
  if (writtenOut_.empty()) writtenOut_.assign(kBufferSize + 1, kNotWorkedOut);
  std::size_t& known = writtenOut_[fill];
  if (known != kNotWorkedOut) return known;

  // Where the write-outs of writeBytes piece by piece fall: the buffer's
  // bytes and the pieces form one stream, of which the write-outs take the
  // first `writtenOut` bytes, in whole buffers or, for a piece of 512 bytes
  // or more meeting a full buffer, the rest of that piece; the rest of the
  // stream stays in the buffer.
  std::size_t position = fill;
  std::size_t writtenOut = 0;
  std::size_t start = 0;
  for (const std::size_t end : ends_) {
    std::size_t remaining = end - start;
    start = end;
    while (remaining > 0) {
      if (position == kBufferSize) {
        writtenOut += kBufferSize;
        position = 0;
        if (remaining >= kBufferSize) {
          writtenOut += remaining;
          break;
        }
      }
      const std::size_t take = std::min(remaining, kBufferSize - position);
      position += take;
      remaining -= take;
    }
  }
  known = writtenOut;
  return writtenOut;
}

void ChannelTable::writeBytesInTurn(int channel, PiecesInTurn& pieces) {
  checkForOutput(channel);
  TextChannel& ch = *channels_[channel];
  const std::size_t fill = ch.position;
  const std::size_t size = pieces.bytes_.size() - kBufferSize;
  const std::size_t writtenOut = pieces.writtenOutFrom(fill);
  ch.column = pieces.hasCarriageReturn_ ? pieces.counted_ : static_cast<std::uint8_t>(ch.column + pieces.counted_);
  if (writtenOut == 0) {
    std::memcpy(ch.buffer + fill, pieces.bytes_.data() + kBufferSize, size);
    ch.position += size;
    return;
  }

  // A write-out takes the whole buffer first (writtenOut >= kBufferSize >=
  // fill): the buffer's bytes go into the room right before the pieces, and
  // the stream goes out from there in writes of up to a megabyte (the first
  // write-out cutting the file first); the rest goes into the buffer.
  if (ch.cutPending) {
    ch.cutPending = false;
    const int cut = fs_.cutToZero(ch.handle);
    if (cut < 0) abandonWriteOut(ch, -cut);
  }
  char* const stream = pieces.bytes_.data() + (kBufferSize - fill);
  std::memcpy(stream, ch.buffer, fill);
  ch.position = 0;
  for (std::size_t done = 0; done < writtenOut;) {
    const std::size_t take = std::min(writtenOut - done, kStagedWriteOuts);
    writeToFile(ch, stream + done, take);
    done += take;
  }
  const std::size_t rest = fill + size - writtenOut;
  std::memcpy(ch.buffer, stream + writtenOut, rest);
  ch.position = rest;
}

void ChannelTable::put(TextChannel& ch, std::string_view bytes) {
  // The print position counts the bytes from 0x20 up after the last 0x0D.
  std::size_t counted = 0;
  if (const void* cr = memrchr(bytes.data(), kCarriageReturn, bytes.size())) {
    counted = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data()) + 1;
    ch.column = 0;
  }
  unsigned count = ch.column;
  for (std::size_t i = counted; i < bytes.size(); ++i) {
    count += static_cast<unsigned char>(bytes[i]) >= kBlank ? 1u : 0u;
  }
  ch.column = static_cast<std::uint8_t>(count);

  const char* next = bytes.data();
  std::size_t remaining = bytes.size();
  while (remaining > 0) {
    if (ch.position == kBufferSize) {
      writeOut(ch);
      if (remaining >= kBufferSize) {
        writeToFile(ch, next, remaining);
        return;
      }
    }
    const std::size_t take = std::min(remaining, kBufferSize - ch.position);
    std::memcpy(ch.buffer + ch.position, next, take);
    ch.position += take;
    next += take;
    remaining -= take;
  }
}

void ChannelTable::writeOut(TextChannel& ch) {
  if (ch.cutPending) {
    ch.cutPending = false;
    const int cut = fs_.cutToZero(ch.handle);
    if (cut < 0) abandonWriteOut(ch, -cut);
  }
  if (ch.position == 0) return;
  writeToFile(ch, ch.buffer, ch.position);
  ch.position = 0;
}

void ChannelTable::writeToFile(TextChannel& ch, const char* bytes, std::size_t count) {
  const long written = fs_.writeBytes(ch.handle, bytes, count);
  if (written < 0) abandonWriteOut(ch, static_cast<int>(-written));
  if (static_cast<std::size_t>(written) < count) abandonWriteOut(ch, ENOSPC);
}

void ChannelTable::abandonWriteOut(TextChannel& ch, int error) {
  // The channel is closed and freed before the failure is raised, so its
  // unwritten bytes are not written again when the run closes its channels.
  const int number = ch.number;
  fs_.closeFile(ch.handle);
  noteFailureFile(ch.qualifiedName, ch.hostPath);
  channels_[number].reset();
  dos::raiseHostFailure(dos::HostOperation::writeOut, error);
}

void ChannelTable::deleteFiles(std::string_view pattern) {
  noteFailureFile(pattern, {});
  const dos::QualifiedName qualified = dos::qualifyName(pattern, drives_);
  noteFailureFile(qualified.text, {});
  std::vector<dos::FoundFile> found;
  const int listed = dos::findFiles(fs_, drives_, qualified, found);
  if (listed < 0) dos::raiseHostFailure(dos::HostOperation::findFiles, -listed);
  if (found.empty()) raiseFailure(failure::fileNotFound);
  for (const dos::FoundFile& file : found) {
    noteFailureFile(file.dosName, file.hostPath);
    if (holdsFile({}, file.hostPath, false)) raiseFailure(failure::fileAlreadyOpen);
    const int removed = fs_.removeFile(file.hostPath);
    if (removed < 0) dos::raiseHostFailure(dos::HostOperation::deleteFile, -removed);
  }
  clearFailureCause();
}

}  // namespace corvelan
