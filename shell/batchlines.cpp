/*
 * Reads a batch file one line per call, opening it anew each time; the caller's offset is all that
 * is carried over. scanBatchLine judges the bytes gathered so far, and readBatchLine adds up to
 * 512 more whenever it asks for them.
 */
#include "shell/batchlines.h"

#include "dos/uniquefd.h"

namespace corvelan::shell {

namespace {

constexpr std::size_t kChunk = 512;
constexpr std::size_t kLongestLine = 64 * 1024;

}  // namespace

LineScan scanBatchLine(std::string_view bytes, bool atEnd, std::string& line, std::size_t& consumed) {
  const std::size_t stop = bytes.find_first_of("\r\n\x1a");
  if (stop == std::string_view::npos) {
    if (!atEnd) return LineScan::more;
    if (bytes.empty()) return LineScan::end;
    line.assign(bytes);
    consumed = bytes.size();
    return LineScan::line;
  }
  if (bytes[stop] == '\x1a') {
    if (stop == 0) return LineScan::end;
    line.assign(bytes.substr(0, stop));
    consumed = stop;  // the next read meets the 0x1A
    return LineScan::line;
  }
  // If a CR LF fell across two reads and the CR were taken at once, the LF would come back as an
  // extra empty line.
  if (bytes[stop] == '\r' && stop + 1 == bytes.size() && !atEnd) return LineScan::more;  // LF may follow
  line.assign(bytes.substr(0, stop));
  consumed = stop + 1;
  // For "A", CR, LF, "B" stop is 1 and consumed becomes 3, the place of "B".
  if (bytes[stop] == '\r' && stop + 1 < bytes.size() && bytes[stop + 1] == '\n') ++consumed;
  return LineScan::line;
}

int readBatchLine(dos::FileSystem& fs, const std::string& hostPath, std::int64_t& offset, std::string& line) {
  const dos::UniqueFd file(fs, fs.openForReading(hostPath));
  if (!file) return file.error();
  const int handle = file.get();
  int result = 0;
  const std::int64_t at = fs.seekTo(handle, offset);
  if (at < 0) result = static_cast<int>(at);
  std::string bytes;
  bool atEnd = false;
  while (result == 0) {
    std::size_t consumed = 0;
    const LineScan scan = scanBatchLine(bytes, atEnd, line, consumed);
    // The offset stays put, so a later call meets the same end again.
    if (scan == LineScan::end) break;
    if (scan == LineScan::line || bytes.size() >= kLongestLine) {
      // The whole buffer is handed out as a line, and the next call goes on right behind it.
      if (scan != LineScan::line) {
        line = bytes;
        consumed = bytes.size();
      }
      offset += static_cast<std::int64_t>(consumed);
      result = 1;
      break;
    }
    char buffer[kChunk];
    const long n = fs.readBytes(handle, buffer, sizeof buffer);
    if (n < 0) {
      result = static_cast<int>(n);
    } else if (n == 0) {
      // One more scan follows; with atEnd set it gives a line or the end, so the loop stops.
      atEnd = true;
    } else {
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  return result;
}

}  // namespace corvelan::shell
