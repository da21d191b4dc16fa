// The station's own state: what the program keeps from one run to the next,
// in one folder of the stats directory whose host name no DOS name or
// wildcard reaches (it starts with a dot, which no 8.3 name does), so no
// command line of a run, nor STATUS.BAT, sees or deletes it:
//
//   C:\FBB\STATS/.corvelan/
//     kept/<when>/   the message and import files an earlier run left in the
//                    stats directory, moved aside together before stage 1
//                    (safeguards/leftovers.h): <when> is the local time they
//                    were found, 2026-12-26-083512, then "-2", "-3", ... when
//                    that folder exists, then a label of what they were
//                    judged to be on the last run: "-handed-over",
//                    "-superseded", "-undecided" (safeguards/leftovers.h)
//     handoffs       the record of hand-offs: lines appended, each in one
//                    write and synced, never rewritten (safeguards/handoffs.h
//                    reads and writes it). Each line is ten fields joined by
//                    a tab:
//                      when      local time of the line, 2026-12-01T08:00:05+0100
//                      title     the report number, "/", the suffix: 11/26
//                      period    LOG.T's period, start and end: 01/11-30/11
//                      messages  the messages of MAIL.IN (its SP lines)
//                      bytes     the size of MAIL.IN
//                      partners  the callsigns of its SP lines, blank-separated
//                      state     about-to: written and synced before the copy
//                                into C:\FBB is placed; reached: MAIL.IN
//                                reached C:\FBB; not-reached: the hand-off
//                                stopped before it did; undecided: which of
//                                the two cannot be told
//                      year      the year the period lies in, placed from the
//                                line's date: 2026, or 2025-2026 for a period
//                                across a year end
//                      digest    SHA-256 of the MAIL.IN bytes, 64 lower-case
//                                hex digits
//                      witness   about-to: the host path of the witness, the
//                                temporary in C:\FBB the copy is written
//                                through (safeguards/handover.h); empty
//                                on the other lines
//                    A line of six fields (an older version's) is a
//                    hand-off that reached C:\FBB, without year or digest.
//                    A byte below 0x21, above 0x7E, or a backslash in a
//                    field is written \xHH, so a line is ASCII and a field
//                    holds no tab; a line that does not read is passed
//                    over and counted.
//
// and, while a run of ours holds the BBS's import lock C:\FBB\mail.lck, the
// lock's content names this program and the run (its format is below).
// Every path of the state is made here and nowhere else.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace corvelan::station {

// The folder's host name inside the stats directory, and its parts.
inline constexpr std::string_view kStateFolder = ".corvelan";
inline constexpr std::string_view kKeptFolder = "kept";
inline constexpr std::string_view kHandoffRecord = "handoffs";
// The labels a kept folder's name ends in: its report was handed over, was
// superseded by another of the same title and period, or may have reached
// the BBS (safeguards/leftovers.h). A label tells; it never decides.
inline constexpr std::string_view kHandedOverSuffix = "-handed-over";
inline constexpr std::string_view kSupersededSuffix = "-superseded";
inline constexpr std::string_view kUndecidedSuffix = "-undecided";

// The host paths, from the host path of the stats directory C:\FBB\STATS.
inline std::string stateDirectory(std::string_view statsHostDirectory) {
  std::string path(statsHostDirectory);
  if (path.empty() || path.back() != '/') path += '/';
  path += kStateFolder;
  return path;
}
inline std::string keptDirectory(std::string_view statsHostDirectory) {
  return stateDirectory(statsHostDirectory) + "/" + std::string(kKeptFolder);
}
inline std::string handoffRecordPath(std::string_view statsHostDirectory) {
  return stateDirectory(statsHostDirectory) + "/" + std::string(kHandoffRecord);
}

// The content of C:\FBB\mail.lck while a run of ours holds it, one line:
//
//   corvelan run pid=<pid> start=<start> boot=<boot id>
//
// <pid> is the run's process id, <start> when that process started (clock
// ticks since the boot, as the kernel tells it), so that a later process of
// the same id is not taken for the run, and <boot id> the kernel's id of the
// boot it ran in. The BBS reads nothing in its lock; a lock of this content
// whose run is not alive is one a killed run left. The content is written
// and synced under a temporary name before the lock gets its name, so a
// lock of ours is never empty.
inline constexpr std::string_view kLockMark = "corvelan run ";

struct LockOwner {
  std::int64_t pid = 0;
  std::uint64_t start = 0;
  std::string boot;
};

inline std::string lockContent(const LockOwner& owner) {
  return std::string(kLockMark) + "pid=" + std::to_string(owner.pid) + " start=" + std::to_string(owner.start) +
         " boot=" + owner.boot + "\n";
}

// True when `content` is a lock of ours; `owner` then names its run.
inline bool parseLockContent(std::string_view content, LockOwner& owner) {
  if (!content.starts_with(kLockMark) || !content.ends_with('\n')) return false;
  content.remove_prefix(kLockMark.size());
  content.remove_suffix(1);
  const auto field = [&](std::string_view key, std::string_view& value) {
    if (!content.starts_with(key)) return false;
    content.remove_prefix(key.size());
    const std::size_t blank = content.find(' ');
    value = content.substr(0, blank);
    content.remove_prefix(blank == std::string_view::npos ? content.size() : blank + 1);
    return !value.empty();
  };
  std::string_view pid, start, boot;
  if (!field("pid=", pid) || !field("start=", start) || !field("boot=", boot) || !content.empty()) return false;
  if (boot.find_first_of(" \t\r") != std::string_view::npos) return false;
  LockOwner parsed;
  const auto number = [](std::string_view text, auto& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
  };
  if (!number(pid, parsed.pid) || parsed.pid <= 0 || !number(start, parsed.start)) return false;
  parsed.boot = std::string(boot);
  owner = std::move(parsed);
  return true;
}

}  // namespace corvelan::station
