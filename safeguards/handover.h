// The hand-off of a MAIL.IN to the BBS as the record of hand-offs follows
// it, so that a stop at any instant (a signal, kill -9 of the run or of the
// interpreter placing the copy, a power cut after any write) leaves the
// record able to say whether the BBS got the report. The steps, each on the
// disk before the next:
//
//   1. C:\FBB holds no mail.in and this run holds the BBS's lock mail.lck;
//   2. the witness: a new empty file in C:\FBB whose name starts with
//      kWitnessPrefix (no DOS name or wildcard reaches it, and no cleaning
//      of copies' temporaries takes it), with the mode and group the BBS
//      reads, and C:\FBB synced;
//   3. the "about-to" line of the record: the report's identity and the
//      witness's host path;
//   4. the copy is written into the witness, synced, and renamed to
//      C:\FBB's mail.in without replacing anything, C:\FBB synced. Only that
//      rename removes the witness: while the witness is there, the copy has
//      not been placed; once it is gone, it has;
//   5. the outcome read from the witness (below) is recorded: "reached",
//      "not-reached" or "undecided";
//   6. a witness that was not placed is removed, then the BBS's lock.
//
// A stop between 4 and 5 in a run that lives on (SIGTERM, SIGHUP, the
// interpreter killed) is settled by that run before it lets go of the
// lock; a run that died is settled by the next run before it removes or
// moves anything, while the dead run's lock still keeps the BBS from the
// mail.in. The outcome from what is found:
//
//   C:\FBB's mail.in holds the report's bytes         reached
//   else the witness is there                         not-reached
//   else no lock of ours in C:\FBB (the BBS removes
//     it about five minutes after it finds it over
//     a mail.in, and takes that mail.in)              reached
//   else (the witness gone, no mail.in of the report,
//     a lock of ours the BBS cannot have passed)      undecided
//
// The last can only come of something outside the hand-off removing the
// witness or C:\FBB's mail.in: whether the BBS got the report is then
// looked up by the sysop in the BBS's message list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos/filesystem.h"
#include "safeguards/handoffs.h"

namespace corvelan {

inline constexpr std::string_view kWitnessPrefix = ".corvelan-handoff.";

// What is found of an open hand-off.
struct WitnessLook {
  bool witnessThere = false;  // the witness is still in C:\FBB
  bool mailIsTheReport = false;  // C:\FBB's mail.in holds the report's bytes
  bool lockOfOurs = false;    // C:\FBB's mail.lck is a lock a run of ours wrote
};

// The outcome of the table above: reached, notReached or undecided.
HandOffState judgeHandOff(const WitnessLook& look);

// Looks at the open hand-off `aboutTo` (its witness's host path and its
// digest) in the directory of its witness, C:\FBB, whose import file is
// `mailIn`. `placedInode`, when known, is the witness's inode: a mail.in of
// that inode is the report without reading it. 0, or the negated errno of
// what could not be looked at (then nothing is decided).
int lookAtHandOff(dos::FileSystem& fs, const HandOff& aboutTo, const std::string& mailIn,
                  std::optional<std::uint64_t> placedInode, WitnessLook& look);

// The host path of C:\FBB an open hand-off's witness lies in.
std::string witnessDirectory(const HandOff& aboutTo);

// The open hand-off `aboutTo` as this station has it: its witness, by its
// name, in `bbs`, the host directory C:\FBB maps to now (a dry run's copy of
// the station, or a station whose mapping moved, has it there, never where
// the line says).
HandOff witnessIn(const HandOff& aboutTo, const std::string& bbs);

// What --check says of the hand-off `aboutTo` that the record leaves open:
// how the next run will decide it, from what is found now (`look`).
std::string openHandOffForecast(const HandOff& aboutTo, const WitnessLook& look);

// What the sysop is told of a hand-off whose outcome cannot be told: the
// report, how to find its title in the BBS's message list, and what to do
// with the kept report `keptFolder` (host path; empty: not known yet) either
// way.
std::string undecidedAdvice(const HandOff& handOff, const std::string& keptFolder);

}  // namespace corvelan
