// The record of hand-offs: the lines a hand-off of a MAIL.IN to the BBS
// leaves in the station's own state (safeguards/stationstate.h gives its
// place and its line format), and what a MAIL.IN is known by. Each line is
// appended in one write and synced; the record is never rewritten.
//
// A report is known by its identity: its title, its period with the year
// that period lies in, and the SHA-256 of its MAIL.IN bytes. Lines an older
// version wrote have no year and no digest; they read as "reached".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dos/filesystem.h"

namespace corvelan {

// What a line says of its hand-off.
enum class HandOffState {
  aboutTo,     // the copy into C:\FBB is about to be placed (written before it)
  reached,     // the MAIL.IN reached C:\FBB
  notReached,  // the hand-off stopped and the MAIL.IN did not reach C:\FBB
  undecided,   // whether it reached C:\FBB cannot be told
};
// The state's word in the record: about-to, reached, not-reached, undecided.
std::string_view stateWord(HandOffState state);

struct HandOff {
  std::string when;    // local time, 2026-12-01T08:00:05+0100
  std::string title;   // report number "/" suffix, e.g. 11/26
  std::string period;  // LOG.T's period start "-" end, e.g. 01/11-30/11
  std::int64_t messages = 0;
  std::int64_t bytes = 0;
  std::vector<std::string> partners;
  HandOffState state = HandOffState::reached;
  std::string year;     // the period's year, 2026, or 2025-2026 across a year end; empty: not known
  std::string digest;   // SHA-256 of the MAIL.IN bytes, 64 lower-case hex digits; empty: not known
  std::string witness;  // about-to: host path of the witness in C:\FBB the copy is written through
};

// The line of a hand-off, with its line feed; and a line read back (without
// its line feed), nothing when it is no record line. Both versions read.
std::string handOffLine(const HandOff& handOff);
std::optional<HandOff> parseHandOffLine(std::string_view line);

// The time `seconds` since 1970 as the record writes it, in local time.
std::string handOffTime(std::int64_t seconds);

// The year(s) of a period "dd/mm-dd/mm" handed over at `when` (the
// record's time, or any text that starts YYYY-MM-DD): the period ends on
// or before that day, within a year, and starts within the year before its
// end. "2026", "2025-2026"; empty when either does not read.
std::string periodYear(std::string_view period, std::string_view when);

// Appends the hand-off's line (of its state) to the record of the stats
// directory (host path), creating the state folder and the record when
// missing; the line is written in one write and synced, a new record's
// folder too. 0, or the negated errno.
int appendHandOff(dos::FileSystem& fs, const std::string& statsHostDirectory, const HandOff& handOff);

// Why the record of the stats directory cannot be written (appendHandOff's
// -errno `error`) in words: "it is a FIFO, not a regular file" for a record
// that is no regular file, else the host's text of the error.
std::string recordWriteError(dos::FileSystem& fs, const std::string& statsHostDirectory, int error);
// The same as recordProblem words a record that cannot be read: "the record
// of hand-offs <path> is a FIFO, not a regular file", else "the record of
// hand-offs <path> cannot be written: <the host's text>".
std::string recordWriteProblem(dos::FileSystem& fs, const std::string& statsHostDirectory, int error);

// The record read line by line, in bounded memory (a line longer than
// kLongestRecordLine is passed over and counted as not read).
inline constexpr std::size_t kLongestRecordLine = 1 << 20;
struct RecordReading {
  int error = 0;                // 0, or the negated errno (-ENOENT: no record, a station that handed nothing over)
  std::string_view notRegular;  // the record is no regular file: what it is, "a FIFO", "a directory"
  std::int64_t lines = 0;       // lines read as hand-offs
  std::int64_t unread = 0;      // lines that do not read as one, a last line cut short included
  // True when the record (or its absence) could be read through.
  bool read() const { return notRegular.empty() && (error == 0 || error == -ENOENT); }
};
// Calls `visit` with every line that reads, and its line number (from 1).
RecordReading readHandOffRecord(dos::FileSystem& fs, const std::string& statsHostDirectory,
                                const std::function<void(const HandOff&, std::int64_t line)>& visit);
// Why a record that did not read through could not be, naming it:
// "the record of hand-offs /…/handoffs is a FIFO, not a regular file".
std::string recordProblem(const RecordReading& reading, const std::string& statsHostDirectory);

// The last line of the record in state "reached" (the report the BBS got
// last), and the last line of any state; nothing when there is none or no
// record. Read from the record's tail.
std::optional<HandOff> lastHandOff(dos::FileSystem& fs, const std::string& statsHostDirectory);
std::optional<HandOff> lastRecordLine(dos::FileSystem& fs, const std::string& statsHostDirectory);

// What a MAIL.IN holds for the record, read in one pass: its SP lines, its
// size, its digest, and its title and period as its first message gives
// them (see mailTitle and mailPeriod).
struct MailContents {
  std::int64_t messages = 0;
  std::int64_t bytes = 0;
  std::vector<std::string> partners;
  std::string digest;   // SHA-256, 64 lower-case hex digits
  std::string subject;  // the line after the first SP line, as it is (its first 128 bytes)
  std::string title;    // the title that subject gives, 11/26
  std::string period;   // 01/11-30/11; empty when no line of the first message gives it
};
// 0, or the negated errno when it cannot be read.
int readMailContents(dos::FileSystem& fs, const std::string& hostPath, MailContents& contents);

// readMailContents on a thread of its own, started at once, so that the
// digest of a large MAIL.IN costs no time while the caller goes on (with
// the copy of the same file into C:\FBB); wait() gives what
// readMailContents gives. On a file system whose handles serve one thread
// the file is read in wait().
class MailReading {
 public:
  MailReading(dos::FileSystem& fs, const std::string& hostPath);
  ~MailReading();
  MailReading(const MailReading&) = delete;
  MailReading& operator=(const MailReading&) = delete;
  int wait(MailContents& contents);

 private:
  dos::FileSystem& fs_;
  std::string path_;
  int handle_ = -1;
  int result_ = 0;
  bool done_ = false;
  MailContents contents_;
  std::thread worker_;
};

// The title of a subject line "Reporte N\xA7 11/26 de CORVELAN": 11/26; the
// whole line when it is not of that shape.
std::string mailTitle(std::string_view subject);
// The period of a report's line "    *    Fwd entre el: 01/11 y el 30/11   *":
// 01/11-30/11; nothing when the line is no such line.
std::optional<std::string> mailPeriod(std::string_view line);

}  // namespace corvelan
