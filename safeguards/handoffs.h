// The record of hand-offs: one line per MAIL.IN handed over to the BBS, in
// the station's own state (safeguards/stationstate.h gives its place and
// its line format). Appended and synced after the hand-off's copy into
// C:\FBB completed, so a stopped hand-off or a run that handed nothing over
// leaves no line; never rewritten.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/filesystem.h"

namespace corvelan {

struct HandOff {
  std::string when;    // local time, 2026-12-01T08:00:05+0100
  std::string title;   // report number "/" suffix, e.g. 11/26
  std::string period;  // LOG.T's period start "-" end, e.g. 01/11-30/11
  std::int64_t messages = 0;
  std::int64_t bytes = 0;
  std::vector<std::string> partners;
};

// The line of a hand-off, with its line feed; and a line read back (without
// its line feed), nothing when it is no record line.
std::string handOffLine(const HandOff& handOff);
std::optional<HandOff> parseHandOffLine(std::string_view line);

// The time `seconds` since 1970 as the record writes it, in local time.
std::string handOffTime(std::int64_t seconds);

// Appends the line to the record of the stats directory (host path),
// creating the state folder and the record when missing; the line is
// written in one write and synced, a new record's folder too. 0, or the
// negated errno.
int appendHandOff(dos::FileSystem& fs, const std::string& statsHostDirectory, const HandOff& handOff);

// The last hand-off the record holds; nothing when there is none or no
// record. Reads only the record's tail.
std::optional<HandOff> lastHandOff(dos::FileSystem& fs, const std::string& statsHostDirectory);

// What a MAIL.IN holds for the record: its SP lines and its size.
struct MailContents {
  std::int64_t messages = 0;
  std::int64_t bytes = 0;
  std::vector<std::string> partners;
};
// 0, or the negated errno when it cannot be read.
int readMailContents(dos::FileSystem& fs, const std::string& hostPath, MailContents& contents);

}  // namespace corvelan
