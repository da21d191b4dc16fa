#include "diagnostics/stationfile.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <system_error>

#include "base/failure.h"
#include "base/notice.h"
#include "base/shellquote.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "dos/uniquefd.h"
#include "textio/linestop.h"

namespace corvelan {

namespace {

constexpr std::size_t kChunk = 65536;
// A line longer than this is not kept whole (the run fails on it anyway).
constexpr std::size_t kMaxKept = 32767;
constexpr std::size_t kShownStart = 64;

// Splits bytes into lines as the run's channels do.
class LineSplitter {
 public:
  LineSplitter(StationFile& file, const LineVisitor& visit) : file_(file), visit_(visit) {}

  // False once the first 0x1A has ended the data.
  bool feed(const char* p, std::size_t n) {
    const bool more = split(p, n);
    // The last line seen in place is kept before the bytes go.
    if (lastInPlace_.data() != nullptr) file_.lastLine.assign(lastInPlace_);
    lastInPlace_ = {};
    return more;
  }

  // The last line, when the data ends without a line end.
  void finish() {
    if (inLine_) endLine();
  }

  // After feed gave false: the first byte after the 0x1A that ended the data.
  const char* afterEnd() const { return afterEnd_; }

 private:
  bool split(const char* p, std::size_t n) {
    const char* const end = p + n;
    while (p != end) {
      if (pendingCarriageReturn_) {
        pendingCarriageReturn_ = false;
        if (*p == 0x0A) {  // consumed with the 0x0D
          ++p;
          continue;
        }
      }
      // A run of bytes that are neither 0x00, 0x0A, 0x0D nor 0x1A.
      const char* stop = findLineStop(p, end);
      if (!inLine_ && stop != end && *stop == 0x0D) {
        // A whole line in the buffer, ended by 0x0D: seen where it is.
        ++file_.lines;
        lastInPlace_ = std::string_view(p, std::min(static_cast<std::size_t>(stop - p), kMaxKept));
        if (visit_) visit_(file_.lines, lastInPlace_);
        p = stop + 1;
        pendingCarriageReturn_ = true;
        continue;
      }
      if (stop != p) {
        keep(p, static_cast<std::size_t>(stop - p));
        inLine_ = true;
        afterLineFeed_ = false;
        p = stop;
        continue;
      }
      const auto b = static_cast<unsigned char>(*p++);
      if (b == 0x1A) {
        afterEnd_ = p;
        return false;
      }
      inLine_ = true;
      switch (b) {
        case 0x00:
          break;
        case 0x0A:
          keep(static_cast<char>(b));
          afterLineFeed_ = true;
          if (file_.bareLineFeeds++ == 0) file_.firstBareLineFeedLine = file_.lines + 1;
          break;
        default:  // 0x0D
          if (afterLineFeed_) {
            keep(static_cast<char>(b));
            afterLineFeed_ = false;
            break;
          }
          endLine();
          pendingCarriageReturn_ = true;
      }
    }
    return true;
  }

  void keep(char c) {
    if (line_.size() < kMaxKept) line_.push_back(c);
  }
  void keep(const char* bytes, std::size_t count) {
    if (line_.size() < kMaxKept) line_.append(bytes, std::min(count, kMaxKept - line_.size()));
  }
  void endLine() {
    ++file_.lines;
    if (file_.lines == file_.firstBareLineFeedLine && file_.firstBareLineFeedText.empty()) {
      file_.firstBareLineFeedText = line_.substr(0, kShownStart);
    }
    if (visit_) visit_(file_.lines, line_);
    file_.lastLine.swap(line_);
    lastInPlace_ = {};
    line_.clear();
    inLine_ = false;
    afterLineFeed_ = false;
  }

  StationFile& file_;
  const LineVisitor& visit_;
  std::string line_;
  bool inLine_ = false;
  bool afterLineFeed_ = false;
  bool pendingCarriageReturn_ = false;
  std::string_view lastInPlace_;  // the last line, when it was seen in the buffer
  const char* afterEnd_ = nullptr;
};

// What follows the 0x1A that ended the data, split into lines the same way
// for a reader that wants to know what the run does not read.
class AfterEnd {
 public:
  AfterEnd(StationFile& file, const LineVisitor& visit)
      : visit_([&file, &visit](std::int64_t n, std::string_view line) {
          if (visit) visit(file.endOfDataLine + n - 1, line);
        }),
        splitter_(shadow_, visit_),
        file_(file) {}
  void feed(const char* p, std::size_t n) {
    file_.bytesAfterEnd += static_cast<std::int64_t>(n);
    for (std::size_t i = 0; i < n && !file_.textAfterEnd; ++i) {
      const char c = p[i];
      file_.textAfterEnd = c != '\r' && c != '\n' && c != ' ' && c != '\t' && c != 0x1A && c != 0x00;
    }
    // The lines go on past any further 0x1A.
    while (n > 0 && !splitter_.feed(p, n)) {
      const std::size_t used = static_cast<std::size_t>(splitter_.afterEnd() - p);
      p += used;
      n -= used;
    }
  }
  void finish() { splitter_.finish(); }

 private:
  StationFile shadow_;
  LineVisitor visit_;
  LineSplitter splitter_;
  StationFile& file_;
};

}  // namespace

std::string hostPathOf(dos::FileSystem& fs, const dos::Drives& drives, std::string_view name) {
  dos::QualifiedName q;
  dos::HostName host;
  if (dos::qualifyNameOrRefuse(name, drives, q) != 0 || dos::resolveHostName(fs, drives, q, host) < 0) {
    return std::string();
  }
  return host.path;
}

namespace {

// Finds and opens the file `name` for reading: its handle, or -1 with the
// reason in `file`.
int openStationFile(dos::FileSystem& fs, const dos::Drives& drives, std::string_view name, StationFile& file) {
  dos::HostName host;
  dos::QualifiedName q;
  if (dos::qualifyNameOrRefuse(name, drives, q) != 0) {
    file.error = ENOENT;
    return -1;
  }
  file.dosName = q.text;
  if (const int resolved = dos::resolveHostName(fs, drives, q, host); resolved < 0) {
    file.error = -resolved;
    return -1;
  }
  file.hostPath = host.path;
  if (!host.exists) {
    file.error = ENOENT;
    return -1;
  }
  if (host.type != dos::HostEntry::Type::regular) {
    file.error = host.type == dos::HostEntry::Type::directory ? EISDIR : dos::kNotARegularFile;
    return -1;
  }
  const int fd = fs.openForReading(host.path);
  if (fd < 0) {
    file.error = -fd;
    return -1;
  }
  return fd;
}

}  // namespace

bool sameStationFile(dos::FileSystem& fs, const dos::Drives& drives, std::string_view a, std::string_view b) {
  const std::string first = hostPathOf(fs, drives, a);
  const std::string second = hostPathOf(fs, drives, b);
  dos::EntryStatus one, other;
  return !first.empty() && !second.empty() && fs.entryStatus(first, one) == 0 && fs.entryStatus(second, other) == 0 &&
         one.device == other.device && one.inode == other.inode;
}

StationFile findStationFile(dos::FileSystem& fs, const dos::Drives& drives, std::string_view name) {
  StationFile file;
  if (!dos::UniqueFd(fs, openStationFile(fs, drives, name, file))) return file;
  file.present = true;
  return file;
}

namespace {

// Reads the bytes of the file open on `handle` into `file`, line by line;
// what follows a 0x1A that ends the data goes to `afterEnd`.
void readOpenStationFile(dos::FileSystem& fs, int handle, StationFile& file, const LineVisitor& visit,
                         const LineVisitor& afterEnd) {
  LineSplitter splitter(file, visit);
  std::optional<AfterEnd> after;
  std::string buffer(kChunk, '\0');
  bool first = true;
  for (;;) {
    const long got = fs.readBytes(handle, buffer.data(), buffer.size());
    if (got < 0) {
      file.error = static_cast<int>(-got);
      return;
    }
    if (got == 0) break;
    file.size += got;
    if (first && got >= 3 && buffer.compare(0, 3, "\xEF\xBB\xBF") == 0) file.byteOrderMark = true;
    first = false;
    const char* rest = buffer.data();
    std::size_t count = static_cast<std::size_t>(got);
    if (!after && !splitter.feed(rest, count)) {
      // The line the 0x1A is in, or begins: the run reads no further.
      file.endOfDataLine = file.lines + 1;
      after.emplace(file, afterEnd);
      count -= static_cast<std::size_t>(splitter.afterEnd() - rest);
      rest = splitter.afterEnd();
    } else if (!after) {
      continue;
    }
    after->feed(rest, count);
  }
  splitter.finish();
  if (after) after->finish();
  file.present = true;
}

}  // namespace

StationFile readStationFile(dos::FileSystem& fs, const dos::Drives& drives, std::string_view name,
                            const LineVisitor& visit, const LineVisitor& afterEnd) {
  StationFile file;
  const dos::UniqueFd h(fs, openStationFile(fs, drives, name, file));
  if (h) readOpenStationFile(fs, h.get(), file, visit, afterEnd);
  return file;
}

StationFileReading::StationFileReading(dos::FileSystem& fs, const dos::Drives& drives, std::string_view name,
                                       LineVisitor visit, bool atOnce, LineVisitor afterEnd)
    : fs_(fs), visit_(std::move(visit)), afterEnd_(std::move(afterEnd)) {
  handle_ = openStationFile(fs, drives, name, file_);
  if (handle_ < 0) return;
  if (!atOnce && fs.readsOnAnyThread()) {
    try {
      thread_ = std::thread([this] { readAll(); });
      return;
    } catch (const std::system_error&) {
      // No thread to be had: read it now.
    }
  }
  readAll();
}

StationFileReading::~StationFileReading() {
  if (thread_.joinable()) thread_.join();
}

const StationFile& StationFileReading::wait() {
  if (thread_.joinable()) thread_.join();
  if (outOfMemory_) throw std::bad_alloc();
  return file_;
}

void StationFileReading::readAll() {
  try {
    readOpenStationFile(fs_, handle_, file_, visit_, afterEnd_);
  } catch (const std::bad_alloc&) {
    outOfMemory_ = true;
  }
  fs_.closeFile(handle_);
}

std::string printable(std::string_view bytes, std::size_t limit) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  const std::size_t shown = bytes.size() < limit ? bytes.size() : limit;
  for (std::size_t i = 0; i < shown; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    switch (b) {
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b >= 0x20 && b < 0x7F) {
          out.push_back(static_cast<char>(b));
        } else {
          out += "\\x";
          out.push_back(kHex[b >> 4]);
          out.push_back(kHex[b & 0xF]);
        }
    }
  }
  if (shown < bytes.size()) out += "...";
  return out;
}

std::string oneLine(std::string_view message) { return shownName(message); }

void tellSysop(std::string_view message) { notice(oneLine(message)); }

std::string quoted(std::string_view bytes, std::size_t limit) { return "\"" + printable(bytes, limit) + "\""; }

}  // namespace corvelan
