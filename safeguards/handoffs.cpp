#include "safeguards/handoffs.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "dos/uniquefd.h"
#include "safeguards/stationstate.h"
#include "textio/linestop.h"

namespace corvelan {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// The tail of the record read for its last line: many times the longest
// line of a station with a few hundred partners.
constexpr std::int64_t kTailRead = 1 << 20;
constexpr std::size_t kChunk = 65536;

void appendField(std::string& out, std::string_view field) {
  for (char c : field) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F || c == '\\') {
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    } else {
      out.push_back(c);
    }
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> readField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out.push_back(field[i]);
      continue;
    }
    if (i + 3 >= field.size() || field[i + 1] != 'x') return std::nullopt;
    const int high = hexDigit(field[i + 2]), low = hexDigit(field[i + 3]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high << 4 | low));
    i += 3;
  }
  return out;
}

std::optional<std::int64_t> readCount(std::string_view field) {
  if (field.empty() || field.size() > 18 || field.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::int64_t n = 0;
  for (char c : field) n = n * 10 + (c - '0');
  return n;
}

int writeAll(dos::FileSystem& fs, int handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const long wrote = fs.writeBytes(handle, bytes.data(), bytes.size());
    if (wrote < 0) return static_cast<int>(wrote);
    if (wrote == 0) return -EIO;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return 0;
}

}  // namespace

std::string handOffLine(const HandOff& h) {
  std::string line;
  appendField(line, h.when);
  line += '\t';
  appendField(line, h.title);
  line += '\t';
  appendField(line, h.period);
  line += '\t' + std::to_string(h.messages) + '\t' + std::to_string(h.bytes) + '\t';
  for (std::size_t i = 0; i < h.partners.size(); ++i) {
    if (i > 0) line += ' ';
    appendField(line, h.partners[i]);
  }
  return line + '\n';
}

std::optional<HandOff> parseHandOffLine(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  if (fields.size() != 6) return std::nullopt;
  HandOff h;
  const auto when = readField(fields[0]), title = readField(fields[1]), period = readField(fields[2]);
  const auto messages = readCount(fields[3]), bytes = readCount(fields[4]);
  if (!when || when->empty() || !title || !period || !messages || !bytes) return std::nullopt;
  h.when = *when;
  h.title = *title;
  h.period = *period;
  h.messages = *messages;
  h.bytes = *bytes;
  std::string_view partners = fields[5];
  while (!partners.empty()) {
    const std::size_t blank = partners.find(' ');
    const auto partner = readField(partners.substr(0, blank));
    if (!partner) return std::nullopt;
    if (!partner->empty()) h.partners.push_back(*partner);
    if (blank == std::string_view::npos) break;
    partners.remove_prefix(blank + 1);
  }
  return h;
}

std::string handOffTime(std::int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&t, &local);
  char text[40];
  const std::size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return std::string(text, n);
}

int appendHandOff(dos::FileSystem& fs, const std::string& stats, const HandOff& handOff) {
  const std::string folder = station::stateDirectory(stats);
  bool newEntries = false;
  if (const int made = fs.createDirectory(folder); made == 0) {
    newEntries = true;
  } else if (made != -EEXIST) {
    return made;
  }
  const std::string path = station::handoffRecordPath(stats);
  dos::EntryStatus before;
  newEntries = newEntries || fs.entryStatus(path, before) != 0;
  const dos::UniqueFd record(fs, fs.openForOutput(path, true));
  if (!record) return record.error();
  // One write of the whole line: O_APPEND puts it after every earlier one.
  if (const int wrote = writeAll(fs, record.get(), handOffLine(handOff)); wrote < 0) return wrote;
  if (const int synced = fs.syncFile(record.get()); synced < 0) return synced;
  if (newEntries) {
    if (const int synced = fs.syncDirectory(folder); synced < 0) return synced;
    if (const int synced = fs.syncDirectory(stats); synced < 0) return synced;
  }
  return 0;
}

std::optional<HandOff> lastHandOff(dos::FileSystem& fs, const std::string& stats) {
  const dos::UniqueFd record(fs, fs.openForReading(station::handoffRecordPath(stats)));
  if (!record) return std::nullopt;
  const std::int64_t size = fs.seekToEnd(record.get());
  if (size <= 0) return std::nullopt;
  const std::int64_t from = std::max<std::int64_t>(0, size - kTailRead);
  if (fs.seekTo(record.get(), from) != from) return std::nullopt;
  std::string tail;
  std::string buffer(kChunk, '\0');
  for (long got; (got = fs.readBytes(record.get(), buffer.data(), buffer.size())) > 0;) {
    tail.append(buffer.data(), static_cast<std::size_t>(got));
  }
  // The last line that reads as a hand-off; a line cut by the tail's start
  // or by a write that did not complete is passed over.
  std::size_t end = tail.size();
  while (end > 0) {
    const std::size_t start = tail.rfind('\n', end - 1);
    const std::size_t first = start == std::string::npos ? 0 : start + 1;
    if (first < end && (first > 0 || from == 0)) {
      if (auto h = parseHandOffLine(std::string_view(tail).substr(first, end - first))) return h;
    }
    if (start == std::string::npos) break;
    end = start;
  }
  return std::nullopt;
}

int readMailContents(dos::FileSystem& fs, const std::string& hostPath, MailContents& contents) {
  const dos::UniqueFd mail(fs, fs.openForReading(hostPath));
  if (!mail) return mail.error();
  contents = MailContents{};
  std::string buffer(kChunk, '\0');
  std::string line;
  bool atLineStart = true, inSp = false;
  const auto endLine = [&] {
    if (inSp) {
      std::string_view callsign(line);
      while (!callsign.empty() && callsign.back() == ' ') callsign.remove_suffix(1);
      ++contents.messages;
      contents.partners.emplace_back(callsign);
    }
    line.clear();
    inSp = false;
    atLineStart = true;
  };
  // A message starts at a line "SP <callsign>"; the callsign is kept, the
  // rest of the file only counted.
  std::size_t matched = 0;  // of "SP " at a line's start
  for (long got; (got = fs.readBytes(mail.get(), buffer.data(), buffer.size())) > 0;) {
    contents.bytes += got;
    const char* const end = buffer.data() + got;
    for (const char* p = buffer.data(); p < end; ++p) {
      if (!inSp && !atLineStart) {
        // The rest of a body line: passed over many bytes at a time, to
        // its end.
        while ((p = findLineStop(p, end)) < end && *p != '\r' && *p != '\n') ++p;
        if (p == end) break;
      }
      const char c = *p;
      if (c == '\r' || c == '\n') {
        endLine();
        matched = 0;
        continue;
      }
      if (inSp) {
        if (line.size() < 64) line.push_back(c);
      } else if (atLineStart) {
        if (c == "SP "[matched]) {
          if (++matched == 3) {
            inSp = true;
            atLineStart = false;
          }
        } else {
          atLineStart = false;
        }
      }
    }
  }
  endLine();
  return 0;
}

}  // namespace corvelan
