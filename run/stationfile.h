// Reading a text file of the station for the sysop's diagnostics: through
// the same DOS names and drives as the run, line by line exactly as the
// run's channels split it, without taking part in the run (no channel, no
// failure: a file that cannot be read is only reported as such).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dos/drives.h"
#include "dos/filesystem.h"

namespace corvelan {

// What one pass over a file found, besides its lines.
struct StationFile {
  std::string dosName;      // qualified, e.g. C:\FBB\STATS\STATUS.2SA
  std::string hostPath;     // empty when the name cannot be mapped
  bool present = false;     // opened and read
  int error = 0;            // errno of the refusal when not present (ENOENT: missing)
  std::int64_t size = 0;    // bytes
  std::int64_t lines = 0;   // lines as the run reads them
  bool byteOrderMark = false;          // starts with EF BB BF
  std::int64_t bareLineFeeds = 0;      // 0x0A bytes that no 0x0D precedes
  std::int64_t firstBareLineFeedLine = 0;
  std::string firstBareLineFeedText;   // the start of that line
  std::string lastLine;                // the last line read (the run's current line at the end)
};

// Called for every line, 1-based; the text is only valid during the call.
using LineVisitor = std::function<void(std::int64_t lineNumber, std::string_view line)>;

// Reads the file `name` (a DOS name, relative names in the current
// directory of the drives) the way the run's readLine does: a line ends at
// 0x0D, a 0x0A right after it is consumed, a 0x0A elsewhere stays in the
// line (and a 0x0D right after such a 0x0A too), 0x00 bytes are dropped, the
// first 0x1A ends the data. Streams the file; O(size).
StationFile readStationFile(dos::FileSystem& fs, const dos::Drives& drives, std::string_view name,
                            const LineVisitor& visit = {});

// The same without reading it: `present` when it opens for reading.
StationFile findStationFile(dos::FileSystem& fs, const dos::Drives& drives, std::string_view name);

// Bytes in a form that can be shown on one line: printable ASCII as it is
// (" as \"), \r, \n, \t, and \xHH for the rest; at most `limit`
// bytes shown, then "...".
std::string printable(std::string_view bytes, std::size_t limit = 48);

// A notice as one line: every byte below 0x20 (a line feed in a host path,
// an escape sequence) as \xHH, the rest as it is.
std::string oneLine(std::string_view message);
// notice() of that line.
void tellSysop(std::string_view message);

// The same, in double quotes.
std::string quoted(std::string_view bytes, std::size_t limit = 48);

// The host path of a DOS name, or an empty text when it cannot be mapped.
std::string hostPathOf(dos::FileSystem& fs, const dos::Drives& drives, std::string_view name);

}  // namespace corvelan
