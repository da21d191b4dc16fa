/*
 * Keeps an append-only record of hand-offs, one line of tab-separated fields each, and draws from
 * a mail file the facts such a line holds. parseHandOffLine reads back what handOffLine writes;
 * appendHandOff adds a line and syncs it, readHandOffRecord goes through the record from its
 * start, and lastHandOff and lastRecordLine search its tail backwards. A line counts only with its
 * line feed, which tells a whole write from one cut short. readMailContents and MailReading share
 * one parser, which runs on the caller's thread or on a worker that wait() joins.
 */
#include "safeguards/handoffs.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/sha256.h"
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


// Escapes blanks, tabs and line feeds, which separate partners, fields and lines, along with the
// backslash, other control bytes and all bytes from 0x7F up. A field therefore cannot break the
// layout of its line: a tab is written as \x09, a blank as \x20.
void appendField(std::string& out, std::string_view field) {
  for (char c : field) {
    // A plain char may be negative from 0x80 up, and the shift below would then index outside
    // kHex.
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

// Undoes appendField. Bytes that stand unescaped are taken as they are; a backslash that does not
// begin a full \xHH makes the whole field unreadable.
std::optional<std::string> readField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out.push_back(field[i]);
      continue;
    }
    // i + 3 is the place of the second hex digit: in the three-byte field "\x4" it is 3, past the
    // end, and the field is refused.
    if (i + 3 >= field.size() || field[i + 1] != 'x') return std::nullopt;
    const int high = hexDigit(field[i + 2]), low = hexDigit(field[i + 3]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high << 4 | low));
    i += 3;
  }
  return out;
}

std::optional<std::int64_t> readCount(std::string_view field) {
  // Eighteen digits always fit in 64 signed bits, so the sum below cannot overflow. A sign or a
  // blank is refused as well.
  if (field.empty() || field.size() > 18 || field.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::int64_t n = 0;
  for (char c : field) n = n * 10 + (c - '0');
  return n;
}

// Returns 0 or a negative errno value. A write may take only part of the bytes, so the rest is
// offered again until none is left.
int writeAll(dos::FileSystem& fs, int handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const long wrote = fs.writeBytes(handle, bytes.data(), bytes.size());
    if (wrote < 0) return static_cast<int>(wrote);
    // A write that takes nothing would keep this loop going for ever.
    if (wrote == 0) return -EIO;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return 0;
}

}  // namespace

// These words are stored in the record and compared when it is read, so changing one makes the
// lines already written with it unreadable.
std::string_view stateWord(HandOffState state) {
  switch (state) {
    case HandOffState::aboutTo: return "about-to";
    case HandOffState::reached: return "reached";
    case HandOffState::notReached: return "not-reached";
    case HandOffState::undecided: return "undecided";
  }
  return "reached";
}

namespace {

// Compares against stateWord, which keeps the spelling in one place. A new state must be added to
// this list too, or lines that carry it will not parse.
std::optional<HandOffState> stateOfWord(std::string_view word) {
  for (HandOffState s : {HandOffState::aboutTo, HandOffState::reached, HandOffState::notReached,
                         HandOffState::undecided}) {
    if (stateWord(s) == word) return s;
  }
  return std::nullopt;
}

// True for an empty text as well, so callers that need a length check it themselves.
bool allOf(std::string_view text, std::string_view set) {
  return text.find_first_not_of(set) == std::string_view::npos;
}

// "2026", or "2025-2026".
bool isYearText(std::string_view year) {
  const auto four = [](std::string_view y) { return y.size() == 4 && allOf(y, "0123456789"); };
  return four(year) || (year.size() == 9 && year[4] == '-' && four(year.substr(0, 4)) && four(year.substr(5)));
}

}  // namespace

// parseHandOffLine goes by position, so the order of the fields is the file format. Partners are
// joined by plain blanks, which cannot be mistaken for a blank inside a name: "A B" and "C" become
// "A\x20B C".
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
  line += '\t';
  line += stateWord(h.state);
  line += '\t';
  appendField(line, h.year);
  line += '\t';
  appendField(line, h.digest);
  line += '\t';
  appendField(line, h.witness);
  return line + '\n';
}

std::optional<HandOff> parseHandOffLine(std::string_view line) {
  std::string_view fields[10];
  std::size_t count = 0;
  for (;;) {
    // An eleventh field refuses the line before it can be stored past the array's end.
    if (count == 10) return std::nullopt;
    const std::size_t tab = line.find('\t');
    fields[count++] = line.substr(0, tab);
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  // Six fields: a line of the first version, a hand-off that reached the BBS.
  if (count != 6 && count != 10) return std::nullopt;
  HandOff h;
  const auto when = readField(fields[0]), title = readField(fields[1]), period = readField(fields[2]);
  const auto messages = readCount(fields[3]), bytes = readCount(fields[4]);
  // The time must not be empty; title and period may be.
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
    // Two blanks in a row give an empty name, which is dropped.
    if (!partner->empty()) h.partners.push_back(*partner);
    if (blank == std::string_view::npos) break;
    partners.remove_prefix(blank + 1);
  }
  // A line of six fields leaves these four members as HandOff initialises them.
  if (count == 10) {
    const auto state = stateOfWord(fields[6]);
    const auto year = readField(fields[7]), digest = readField(fields[8]), witness = readField(fields[9]);
    if (!state || !year || !digest || !witness) return std::nullopt;
    if (!year->empty() && !isYearText(*year)) return std::nullopt;
    // An empty digest is accepted; any other must have the 64 lowercase hex digits of a SHA-256.
    if (!digest->empty() && (digest->size() != 64 || !allOf(*digest, "0123456789abcdef"))) return std::nullopt;
    h.state = *state;
    h.year = *year;
    h.digest = *digest;
    h.witness = *witness;
  }
  return h;
}

// Gives local time with its offset from UTC, such as 2026-01-05T14:30:00+0100. The first ten
// characters are the date in the form that periodYear expects.
std::string handOffTime(std::int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&t, &local);
  char text[40];
  const std::size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return std::string(text, n);
}

// Returns 0, or the negative errno value of the step that failed. An error does not mean that
// nothing was written: the line may be in the file, in part or whole, when a later write or a sync
// fails.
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
  // Looked up before the open, which may create the file and so hide that it is new. A lookup that
  // fails for another reason also counts as new and costs only the extra syncs.
  newEntries = newEntries || fs.entryStatus(path, before) != 0;
  const dos::UniqueFd record(fs, fs.openForOutput(path, true));
  if (!record) return record.error();
  // One write of the whole line: O_APPEND puts it after every earlier one.
  if (const int wrote = writeAll(fs, record.get(), handOffLine(handOff)); wrote < 0) return wrote;
  if (const int synced = fs.syncFile(record.get()); synced < 0) return synced;
  // Syncing a file need not save the directory entry it is found by, so after a new record or
  // folder the directories are synced too.
  if (newEntries) {
    if (const int synced = fs.syncDirectory(folder); synced < 0) return synced;
    if (const int synced = fs.syncDirectory(stats); synced < 0) return synced;
  }
  return 0;
}

namespace {

// Digits of `text` at [at, at + n) as a number; -1 when they are not digits.
int digitsAt(std::string_view text, std::size_t at, std::size_t n) {
  if (at + n > text.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

// "dd/mm" as month * 100 + day; -1 when it is not that.
int dayOfYear(std::string_view text) {
  if (text.size() != 5 || text[2] != '/') return -1;
  const int day = digitsAt(text, 0, 2), month = digitsAt(text, 3, 2);
  if (day < 1 || day > 31 || month < 1 || month > 12) return -1;
  // The month comes first so that the numbers sort as the days do: 28/12 gives 1228 and 03/01
  // gives 103.
  return month * 100 + day;
}

}  // namespace

// The period has days but no year, so its end is put in the latest year that does not place it
// after the day of `when`, and its start a year earlier if it would otherwise follow the end. For
// 28/12-03/01 and a time on 2026-01-05, 103 <= 105 puts the end in 2026, and 1228 > 103 puts the
// start in 2025: "2025-2026". Empty when either text cannot be read.
std::string periodYear(std::string_view period, std::string_view when) {
  const std::size_t dash = period.find('-');
  if (dash == std::string_view::npos || when.size() < 10 || when[4] != '-' || when[7] != '-') return std::string();
  const int start = dayOfYear(period.substr(0, dash)), end = dayOfYear(period.substr(dash + 1));
  const int year = digitsAt(when, 0, 4), month = digitsAt(when, 5, 2), day = digitsAt(when, 8, 2);
  if (start < 0 || end < 0 || year < 0 || month < 1 || day < 1) return std::string();
  const int endYear = end <= month * 100 + day ? year : year - 1;
  const int startYear = start <= end ? endYear : endYear - 1;
  return startYear == endYear ? std::to_string(endYear) : std::to_string(startYear) + "-" + std::to_string(endYear);
}

// Looks at the entry again, since something other than a regular file in the record's place
// explains the failure better than the errno text. `error` is a negative errno value, as
// appendHandOff returns it.
std::string recordWriteError(dos::FileSystem& fs, const std::string& stats, int error) {
  dos::EntryStatus status;
  if (fs.entryStatus(station::handoffRecordPath(stats), status) == 0 && status.type != dos::HostEntry::Type::regular) {
    return "it is " + std::string(status.kind) + ", not a regular file";
  }
  return std::strerror(-error);
}

// Makes the same distinction as recordWriteError, but as a full message that names the record's
// path.
std::string recordWriteProblem(dos::FileSystem& fs, const std::string& stats, int error) {
  const std::string path = station::handoffRecordPath(stats);
  dos::EntryStatus status;
  if (fs.entryStatus(path, status) == 0 && status.type != dos::HostEntry::Type::regular) {
    return "the record of hand-offs " + path + " is " + std::string(status.kind) + ", not a regular file";
  }
  return "the record of hand-offs " + path + " cannot be written: " + std::strerror(-error);
}

// Calls `visit` for each line that parses, in file order, with its number counted from 1;
// unreadable lines take a number too. A read error can come after some lines were visited, so the
// caller must look at `error` before taking the visits for the whole record.
RecordReading readHandOffRecord(dos::FileSystem& fs, const std::string& stats,
                                const std::function<void(const HandOff&, std::int64_t)>& visit) {
  RecordReading reading;
  const std::string path = station::handoffRecordPath(stats);
  dos::EntryStatus status;
  if (const int found = fs.entryStatus(path, status); found < 0) {
    reading.error = found;
    return reading;
  }
  if (status.type != dos::HostEntry::Type::regular) {
    reading.notRegular = status.kind;
    return reading;
  }
  const dos::UniqueFd record(fs, fs.openForReading(path));
  if (!record) {
    // Put in its place since it was looked at: refused, never waited on.
    if (record.error() == -dos::kNotARegularFile) {
      reading.notRegular = "no regular file";
    } else {
      reading.error = record.error();
    }
    return reading;
  }
  std::string line;
  bool tooLong = false;
  std::int64_t number = 0;
  std::string buffer(kChunk, '\0');
  // Closes the line gathered so far and makes ready for the next. An empty line does not parse and
  // is counted as unread.
  const auto endLine = [&] {
    ++number;
    if (tooLong) {
      ++reading.unread;
    } else if (const auto h = parseHandOffLine(line)) {
      ++reading.lines;
      visit(*h, number);
    } else {
      ++reading.unread;
    }
    line.clear();
    tooLong = false;
  };
  for (;;) {
    const long got = fs.readBytes(record.get(), buffer.data(), buffer.size());
    if (got < 0) {
      reading.error = static_cast<int>(got);
      return reading;
    }
    if (got == 0) break;
    std::string_view rest(buffer.data(), static_cast<std::size_t>(got));
    while (!rest.empty()) {
      const std::size_t feed = rest.find('\n');
      const std::string_view piece = rest.substr(0, feed);
      // A line may span several chunks, so its pieces are gathered here. Once it passes the limit
      // its bytes are dropped and only the flag is kept until its line feed, which bounds the
      // memory used.
      if (!tooLong && line.size() + piece.size() <= kLongestRecordLine) {
        line.append(piece);
      } else {
        tooLong = true;
        line.clear();
      }
      if (feed == std::string_view::npos) break;
      endLine();
      rest.remove_prefix(feed + 1);
    }
  }
  // A last line without its line feed is a write that did not complete.
  if (!line.empty() || tooLong) {
    ++number;
    ++reading.unread;
  }
  return reading;
}

// Meant for a reading that failed. notRegular is tested first, because readHandOffRecord sets
// either it or `error`, not both.
std::string recordProblem(const RecordReading& reading, const std::string& stats) {
  const std::string path = station::handoffRecordPath(stats);
  if (!reading.notRegular.empty()) {
    return "the record of hand-offs " + path + " is " + std::string(reading.notRegular) + ", not a regular file";
  }
  return "the record of hand-offs " + path + " cannot be read: " + std::strerror(-reading.error);
}

namespace {

// The last line of the record's tail that reads and that `wanted` takes; a
// line cut by the tail's start or by a write that did not complete is
// passed over.
std::optional<HandOff> lastLine(dos::FileSystem& fs, const std::string& stats,
                                const std::function<bool(const HandOff&)>& wanted) {
  const dos::UniqueFd record(fs, fs.openForReading(station::handoffRecordPath(stats)));
  if (!record) return std::nullopt;
  const std::int64_t size = fs.seekToEnd(record.get());
  if (size <= 0) return std::nullopt;
  // Only the last 1 MiB is searched: a wanted line further back is not found, and the result is
  // then empty.
  const std::int64_t from = std::max<std::int64_t>(0, size - kTailRead);
  if (fs.seekTo(record.get(), from) != from) return std::nullopt;
  std::string tail;
  std::string buffer(kChunk, '\0');
  for (long got; (got = fs.readBytes(record.get(), buffer.data(), buffer.size())) > 0;) {
    tail.append(buffer.data(), static_cast<std::size_t>(got));
  }
  // Only whole lines: the part after the last line feed was cut short.
  std::size_t end = tail.rfind('\n');
  while (end != std::string::npos && end > 0) {
    const std::size_t start = tail.rfind('\n', end - 1);
    const std::size_t first = start == std::string::npos ? 0 : start + 1;
    // When the tail begins inside the record, its first piece may be the end of a longer line, so
    // it is tried only if the tail starts at byte 0. Empty lines are passed over.
    if (first < end && (first > 0 || from == 0)) {
      if (auto h = parseHandOffLine(std::string_view(tail).substr(first, end - first)); h && wanted(*h)) return h;
    }
    if (start == std::string::npos) break;
    // The line feed before this line is the one that ends the line before it.
    end = start;
  }
  return std::nullopt;
}

}  // namespace

// Passes over later lines in any other state, so the result may be older than the record's last
// line.
std::optional<HandOff> lastHandOff(dos::FileSystem& fs, const std::string& stats) {
  return lastLine(fs, stats, [](const HandOff& h) { return h.state == HandOffState::reached; });
}

// Takes every state: after a reached line and then an about-to line this gives the second,
// lastHandOff the first.
std::optional<HandOff> lastRecordLine(dos::FileSystem& fs, const std::string& stats) {
  return lastLine(fs, stats, [](const HandOff&) { return true; });
}

// Cuts the fixed start and end off a subject, so that "12" is left when only that stands between
// them. Any other subject is returned whole, as is one with nothing between the two.
std::string mailTitle(std::string_view subject) {
  constexpr std::string_view kStart = "Reporte N\xA7 ", kEnd = " de CORVELAN";
  if (subject.size() > kStart.size() + kEnd.size() && subject.starts_with(kStart) && subject.ends_with(kEnd)) {
    return std::string(subject.substr(kStart.size(), subject.size() - kStart.size() - kEnd.size()));
  }
  return std::string(subject);
}

// Finds the two days wherever the phrase stands in the line: "Fwd entre el: 28/12 y el 03/01 *"
// gives "28/12-03/01", the form that periodYear splits at its dash. The days themselves are not
// checked here.
std::optional<std::string> mailPeriod(std::string_view line) {
  constexpr std::string_view kFrom = "Fwd entre el:", kTo = " y el ";
  const std::size_t from = line.find(kFrom);
  if (from == std::string_view::npos) return std::nullopt;
  line.remove_prefix(from + kFrom.size());
  const std::size_t to = line.find(kTo);
  if (to == std::string_view::npos) return std::nullopt;
  const auto trimmed = [](std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '*')) t.remove_suffix(1);
    return t;
  };
  const std::string_view start = trimmed(line.substr(0, to));
  std::string_view end = line.substr(to + kTo.size());
  end = trimmed(end.substr(0, end.find('*')));
  if (start.empty() || end.empty()) return std::nullopt;
  return std::string(start) + "-" + std::string(end);
}

namespace {

// readMailContents of an open file, from its position to its end.
int readOpenMail(dos::FileSystem& fs, int handle, MailContents& contents) {
  contents = MailContents{};
  Sha256 digest;
  std::string buffer(kChunk, '\0');
  std::string line;
  // These are kept across reads, since a line, a CR LF pair or an "SP " mark may be split between
  // two chunks.
  bool atLineStart = true, inSp = false, afterCr = false;
  // The lines of the first message are kept, each its first kIdentityLine
  // bytes, until its title and period are found.
  constexpr std::size_t kIdentityLine = 128, kCallsignKept = 64;
  // `keep` asks for the text of the first message's lines, until its period is found, its "/EX"
  // line ends it or another message starts.
  bool inFirst = false, keep = false;
  std::int64_t firstLines = 0;
  const auto endLine = [&] {
    if (inSp) {
      std::string_view callsign(line);
      while (!callsign.empty() && callsign.back() == ' ') callsign.remove_suffix(1);
      ++contents.messages;
      contents.partners.emplace_back(callsign);
      inFirst = contents.messages == 1;
    } else if (keep) {
      // The line right after "SP <callsign>" is the subject; the period is looked for only in the
      // lines after it.
      if (++firstLines == 1) {
        contents.subject = line;
        contents.title = mailTitle(line);
      } else if (line == "/EX") {
        inFirst = false;
      } else if (auto period = mailPeriod(line); period && contents.period.empty()) {
        contents.period = std::move(*period);
      }
    }
    line.clear();
    inSp = false;
    atLineStart = true;
    // Decided anew at each line end. Once it is false, the loop below can skip the body lines
    // instead of gathering them.
    keep = inFirst && (firstLines == 0 || contents.period.empty());
  };
  // A message starts at a line "SP <callsign>"; the callsign is kept, the
  // rest of the file only counted.
  std::size_t matched = 0;  // of "SP " at a line's start
  for (;;) {
    const long got = fs.readBytes(handle, buffer.data(), buffer.size());
    if (got < 0) return static_cast<int>(got);
    if (got == 0) break;
    const char* const start = buffer.data();
    contents.bytes += got;
    // Every byte read goes into the digest before the parser skips any, so the digest covers the
    // whole file.
    digest.add(start, static_cast<std::size_t>(got));
    const char* const end = start + got;
    for (const char* p = start; p < end; ++p) {
      if (!inSp && !keep && !atLineStart) {
        // The rest of a body line: passed over many bytes at a time, to
        // its end.
        while ((p = findLineStop(p, end)) < end && *p != '\r' && *p != '\n') ++p;
        // The line goes on in the next chunk; atLineStart is still false, so the skipping resumes
        // there.
        if (p == end) break;
      }
      const char c = *p;
      if (c == '\r' || c == '\n') {
        // CR LF ends one line.
        if (!(c == '\n' && afterCr)) endLine();
        // False again after the LF of a CR LF, so that in CR LF LF the second line feed ends an
        // empty line of its own.
        afterCr = c == '\r';
        matched = 0;
        continue;
      }
      afterCr = false;
      // Must come before the match below: in a kept line, the first bytes of a possible "SP " are
      // gathered in case it is a body line, and cleared if the mark is completed. Bytes past the
      // limit are dropped.
      if ((inSp || keep) && line.size() < (inSp ? kCallsignKept : kIdentityLine)) line.push_back(c);
      if (atLineStart && !inSp) {
        // The index stays within 0 to 2, since the third match ends atLineStart and each line end
        // sets the count back to 0.
        if (c == "SP "[matched]) {
          if (++matched == 3) {
            inSp = true;
            atLineStart = false;
            line.clear();
          }
        } else {
          atLineStart = false;
        }
      }
    }
  }
  // A last line without a line end is closed here, so that a final "SP <callsign>" still counts.
  // After a complete last line this closes an empty one, which changes nothing.
  endLine();
  contents.digest = digest.finishHex();
  return 0;
}

}  // namespace

int readMailContents(dos::FileSystem& fs, const std::string& hostPath, MailContents& contents) {
  const dos::UniqueFd mail(fs, fs.openForReading(hostPath));
  if (!mail) return mail.error();
  return readOpenMail(fs, mail.get(), contents);
}

// Leaves wait() one of four cases: a worker to join, an open file without a worker, the open's
// error in result_, or nothing begun because the file system does not read on any thread.
MailReading::MailReading(dos::FileSystem& fs, const std::string& hostPath) : fs_(fs), path_(hostPath) {
  if (!fs.readsOnAnyThread()) return;  // read in wait()
  handle_ = fs.openForReading(hostPath);
  if (handle_ < 0) {
    result_ = handle_;
    return;
  }
  try {
    // The worker sets result_ and contents_ without a lock; wait() may read them only because it
    // joins first.
    worker_ = std::thread([this] {
      try {
        result_ = readOpenMail(fs_, handle_, contents_);
      } catch (const std::bad_alloc&) {
        // An exception that left the thread's function would end the program, so it is turned into
        // an error for wait() to return.
        result_ = -ENOMEM;
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: read in wait().
  }
}

MailReading::~MailReading() {
  // The join must come before the close, as the worker may still be reading from the handle.
  // Destroying a joinable std::thread would also end the program.
  if (worker_.joinable()) worker_.join();
  if (handle_ >= 0) fs_.closeFile(handle_);
}

int MailReading::wait(MailContents& contents) {
  // A second call returns the first one's result without reading the file again.
  if (!done_) {
    done_ = true;
    if (worker_.joinable()) {
      worker_.join();
    } else if (handle_ >= 0) {
      result_ = readOpenMail(fs_, handle_, contents_);
    } else if (result_ == 0) {
      // A result of 0 without a handle means that the open was not tried yet; a failed open keeps
      // its error.
      result_ = readMailContents(fs_, path_, contents_);
    }
  }
  // On failure the caller's contents stay as they were.
  if (result_ == 0) contents = contents_;
  return result_;
}

}  // namespace corvelan
