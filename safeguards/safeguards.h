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
//   mail.lck, created exclusively, while its own MAIL.IN is put in place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/commandoutcome.h"
#include "dos/drives.h"
#include "dos/filesystem.h"
#include "dos/hostnames.h"
#include "dos/uniquefd.h"
#include "stage/run.h"

namespace corvelan {

// Seconds the hand-off waits for the BBS to take a mail.in: the value of
// CORVELAN_HANDOFF_WAIT (whole seconds, 0 for no wait), else 120, which
// covers the minute at which the BBS looks for its import file.
inline constexpr int kDefaultHandoffWait = 120;
int handoffWaitSeconds(const std::vector<std::string>& environment);

class Safeguards {
 public:
  Safeguards(dos::FileSystem& fs, const dos::Drives& drives, int handoffWaitSeconds);

  // Before stage 1. Another run holding the station stops this one at once
  // with "Permission denied" at 0001:0000, before it changes anything. A
  // lock that cannot be had for another reason lets the run go on. The
  // *.IN files the stats directory holds now are noted: they are a stopped
  // hand-off's, never handed over by a later run.
  void lockStation(Run& run);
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
  dos::UniqueFd stationLock_;
  std::vector<dos::EntryStatus> leftMail_;  // the *.IN found at the start
};

}  // namespace corvelan
