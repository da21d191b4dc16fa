// Reading a text file of the station for the sysop's diagnostics: through
// the same DOS names and drives as the run, line by line exactly as the
// run's channels split it, without taking part in the run (no channel, no
// failure: a file that cannot be read is only reported as such).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "base/shellquote.h"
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
  // A 0x1A ends the data: the line it is in (or begins), 0 for none; the
  // bytes after it, and whether any of them is more than a blank or a
  // line end.
  std::int64_t endOfDataLine = 0;
  std::int64_t bytesAfterEnd = 0;
  bool textAfterEnd = false;
};

// Called for every line, 1-based; the text is only valid during the call.
using LineVisitor = std::function<void(std::int64_t lineNumber, std::string_view line)>;

// Reads the file `name` (a DOS name, relative names in the current
// directory of the drives) the way the run's readLine does: a line ends at
// 0x0D, a 0x0A right after it is consumed, a 0x0A elsewhere stays in the
// line (and a 0x0D right after such a 0x0A too), 0x00 bytes are dropped, the
// first 0x1A ends the data. Streams the file; O(size). The lines after
// that 0x1A, split the same way and numbered on from the line it is in, go
// to `afterEnd`.
StationFile readStationFile(dos::FileSystem& fs, const dos::Drives& drives, std::string_view name,
                            const LineVisitor& visit = {}, const LineVisitor& afterEnd = {});

// readStationFile while the run goes on: the file is found and opened at
// once, on the caller's thread (names go through the DOS layer, which
// serves one thread); its bytes are read and split on a thread of their
// own. `wait` gives what readStationFile would have given. The visitor runs
// on that other thread until `wait` returns, so it may touch nothing else
// until then. Where the file system serves one thread only, or no thread
// can be had, the file is read at once.
class StationFileReading {
 public:
  // `atOnce`: read it now all the same (a file the run may write meanwhile).
  StationFileReading(dos::FileSystem& fs, const dos::Drives& drives, std::string_view name, LineVisitor visit,
                     bool atOnce = false, LineVisitor afterEnd = {});
  ~StationFileReading();
  StationFileReading(const StationFileReading&) = delete;
  StationFileReading& operator=(const StationFileReading&) = delete;
  // Throws std::bad_alloc when the reading ran out of memory.
  const StationFile& wait();

 private:
  void readAll();

  dos::FileSystem& fs_;
  LineVisitor visit_;
  LineVisitor afterEnd_;
  StationFile file_;
  int handle_ = -1;
  bool outOfMemory_ = false;
  std::thread thread_;
};

// True when the two DOS names mean one file (one device and inode), by
// whatever host names.
bool sameStationFile(dos::FileSystem& fs, const dos::Drives& drives, std::string_view a, std::string_view b);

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
