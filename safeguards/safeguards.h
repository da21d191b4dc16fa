// What keeps a station safe around the run's command lines:
//
// - one run at a time: an exclusive lock on the root directory of C:,
//   taken before stage 1 and held to the end (it creates no file);
// - the copy of the log folder brings in no program, batch file, message or
//   import file, and does not replace STATUS.BAT or STATUS.2SA;
// - the hand-off "COPY *.IN C:\FBB" is checked: when the interpreter tells
//   that it did not complete, the run stops before anything is deleted;
// - the hand-off keeps the BBS's import protocol: it waits for a mail.in
//   still in C:\FBB to be taken (never replaces it) and holds the BBS's lock
//   mail.lck, created exclusively, while its own MAIL.IN is put in place;
//   its copy never replaces a mail.in that appears meanwhile either;
// - only what this run made is handed over: the message and import files
//   an earlier run left are moved aside before stage 1 (safeguards/leftovers.h);
// - nothing is deleted outside the stats directory: the run stops when the
//   directory changes of stage 1 did not make C:\FBB\STATS current, or when
//   it is no longer current before the deletes (safeguards/whereabouts.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/commandoutcome.h"
#include "dos/drives.h"
#include "dos/filesystem.h"
#include "dos/hostnames.h"
#include "dos/uniquefd.h"
#include "safeguards/clock.h"
#include "stage/run.h"

namespace corvelan {

// Seconds the hand-off waits for the BBS to take a mail.in: the value of
// CORVELAN_HANDOFF_WAIT (whole seconds, 0 for no wait), else 120, which
// covers the minute at which the BBS looks for its import file.
inline constexpr int kDefaultHandoffWait = 120;
int handoffWaitSeconds(const std::vector<std::string>& environment);

class Safeguards {
 public:
  Safeguards(dos::FileSystem& fs, const dos::Drives& drives, int handoffWaitSeconds, Clock& clock = systemClock());

  // Before stage 1. Another run holding the station stops this one at once
  // with "Permission denied" at 0001:0000, before it changes anything. A
  // lock that cannot be had for another reason lets the run go on. Then the
  // leftovers of an earlier run are kept aside (keepLeftovers).
  void lockStation(Run& run);
  // The *.PMI and *.IN in the stats directory are moved into a new folder of
  // the kept folder, and every kept report is told (safeguards/leftovers.h).
  // When they cannot be moved, the run stops at 0001:0000 before it changes
  // anything else.
  void keepLeftovers();
  // Before command line n of stage 1 (and after CD C:\FBB and
  // CD C:\FBB\STATS, with `after`): stops the run with "Path not found" at
  // 0001:001n when the run does not stand where it must (C:\FBB after line
  // 1, C:\FBB\STATS as the current drive and directory after line 2 and
  // before lines 3 and 7, the first deletes). Nothing is deleted then.
  void checkWhereTheRunIs(Run& run, std::uint16_t commandLine, bool after);
  // Before the copy of the log folder (0001:0005): "Permission denied" when
  // it holds a name the copy must not bring in; nothing has been copied.
  void checkLogFolder();
  // Runs the hand-off command line (0006:0002). Stops the run, with MAIL.IN
  // and the message files kept, when it does not complete, when the BBS
  // has not taken the previous mail.in within the wait, or when a *.IN to
  // hand over is one the run found at its start (this run made no new one).
  // With no *.IN in the stats directory there is nothing to hand over: the
  // line just runs.
  dos::CommandOutcome handOver(Run& run, std::string_view commandLine);

 private:
  // The host path of a DOS name, when it can be mapped.
  bool hostPathOf(std::string_view dosName, dos::HostName& host);
  // The files a pattern matches, when it can be qualified and listed.
  bool filesMatching(std::string_view pattern, std::vector<dos::FoundFile>& files);
  // Waits until C:\FBB holds no mail.in and this run holds `lock`.
  void waitForTheBbs(const std::string& lock);
  [[noreturn]] void stopHandOff(int failure, const std::string& why, bool commandRan = false);

  dos::FileSystem& fs_;
  const dos::Drives& drives_;
  int waitSeconds_;
  Clock& clock_;
  dos::UniqueFd stationLock_;
};

}  // namespace corvelan
