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
//   mail.lck, never empty and naming this run, while its own
//   MAIL.IN is put in place and until the record of hand-offs says whether
//   it reached C:\FBB; its copy never replaces a mail.in that appears
//   meanwhile either;
// - a stop at any instant of the hand-off leaves the record able to say
//   whether the BBS got the report: the steps and their witness in C:\FBB
//   are in safeguards/handover.h. A hand-off a run that died left open is
//   decided by the next run before stage 1, before it removes or moves
//   anything (then a mail.lck of a run of ours that was killed is removed);
// - only what this run made is handed over: the message and import files
//   an earlier run left are moved aside before stage 1 (safeguards/leftovers.h);
// - nothing is deleted outside the stats directory: the run stops when the
//   directory changes of stage 1 did not make C:\FBB\STATS current, or when
//   it is no longer current before the deletes (safeguards/whereabouts.cpp).
// - the BBS can read the mail.in handed over: it gets the group of C:\FBB
//   and read permission for its owner and group, whatever the umask;
// - a run as root refuses a station that another user can change
//   (safeguards/rootrun.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/environmentsettings.h"
#include "dos/commandoutcome.h"
#include "dos/drives.h"
#include "dos/filesystem.h"
#include "dos/hostnames.h"
#include "dos/uniquefd.h"
#include "safeguards/clock.h"
#include "safeguards/handoffs.h"
#include "safeguards/leftovers.h"
#include "safeguards/rootrun.h"
#include "stage/run.h"

namespace corvelan {

// Seconds the hand-off waits for the BBS to take a mail.in: the value of
// CORVELAN_HANDOFF_WAIT within its bounds, else its default (both in the
// table of settings, settings::kHandoffWaitSeconds).
inline constexpr int kDefaultHandoffWait = settings::kHandoffWaitSeconds.fallback;
int handoffWaitSeconds(const std::vector<std::string>& environment);

// Seconds each command line of the run may take: the value of
// CORVELAN_COMMAND_TIMEOUT within its bounds, else its default (both in the
// table of settings, settings::kCommandTimeoutSeconds). Past the limit the
// command's processes are ended and the run stops with "Device timeout" at
// the command line's place.
inline constexpr int kDefaultCommandTimeout = settings::kCommandTimeoutSeconds.fallback;
int commandTimeoutSeconds(const std::vector<std::string>& environment);

// A C:\FBB\MAIL.IN that, as its links lead, is no regular file (a link
// that leads nowhere, a FIFO, a directory): the BBS cannot import it, and
// every hand-off stops on it. What it is, with the command that removes
// it; empty when there is none, or it is a file.
std::string unimportableHandOff(dos::FileSystem& fs, const dos::Drives& drives);

// The names in the log folder C:\FBB\SYSTEM\LOG that its copy must not
// bring in (what the run would run, join into MAIL.IN or hand to the BBS,
// STATUS.BAT and STATUS.2SA) and its links, which lead the copy out of it,
// as "A.BAT, b.txt (a link)"; empty when there is none.
std::string refusedInLogFolder(dos::FileSystem& fs, const dos::Drives& drives);
inline constexpr std::string_view kLogFolderRefusal =
    "the copy of the log folder would bring programs, batch files, messages or import files into the stats "
    "directory, replace STATUS.BAT or STATUS.2SA, or follow a link out of the folder; nothing has been copied, "
    "remove them from the log folder";

// The one command that recovers from a stopped run: it runs the job again
// and sends no report that the record says reached the BBS; whole, to
// paste (base/pastecommand.h).
std::string recoveryCommand();

class Safeguards {
 public:
  Safeguards(dos::FileSystem& fs, const dos::Drives& drives, int handoffWaitSeconds, Clock& clock = systemClock());

  // A run as root (effective user 0) refuses in lockStation, naming this
  // program, its arguments and starting directory in the command to run it
  // as the station's owner. Without it no station is refused.
  void refuseRootOnAStationOthersCanChange(const std::vector<std::string>& environment, RunAs runAs);

  // Before stage 1. Another run holding the station, or a run as root on a
  // station that another user can change, stops this one at once with
  // "Permission denied" at 0001:0000, before it changes anything. A
  // lock that cannot be had for another reason lets the run go on. Then the
  // leftovers of an earlier run are kept aside (keepLeftovers).
  void lockStation(Run& run);
  // The *.PMI and *.IN in the stats directory are moved into a new folder of
  // the kept folder, and every kept report is told (safeguards/leftovers.h).
  // When they cannot be moved, the run stops at 0001:0000 before it changes
  // anything else.
  void keepLeftovers();
  // Renames each kept folder whose label is not its judgement's, and
  // records a kept report that C:\FBB holds as reached.
  void relabelKeptReports(const std::string& statsHostDirectory, std::vector<KeptReport>& reports);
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

  // The checked hand-off of the MAIL.IN at the host path `mailIn` (empty:
  // none of this run's own, nothing is recorded), as a run and
  // `corvelan --hand-over` make it (safeguards/handover.h): the wait for
  // the BBS and its lock, then `identify` gives the report's identity
  // (title, period, year, digest, messages, bytes, partners; 0 or the
  // negated errno), then the witness and the "about-to" line, then `place`
  // puts the file at `target` (C:\FBB's mail.in) written through
  // `witness` without replacing anything, then the outcome is recorded and
  // the lock let go. A stop or failure while placing is settled the same
  // way before it goes on. Without a C:\FBB directory, `place` runs with
  // empty names and nothing is recorded. A step before the copy that fails
  // stops the hand-off with its failure (RunError), nothing handed over.
  using Identify = std::function<int(HandOff& identity)>;
  using Place = std::function<dos::CommandOutcome(const std::string& target, const std::string& witness)>;
  struct HandOver {
    dos::CommandOutcome outcome;          // what `place` said
    std::optional<HandOffState> reached;  // what is recorded; nothing when nothing could be
  };
  HandOver handOverChecked(const std::string& mailIn, const Identify& identify, const Place& place);
  // Under the station's lock, before anything else: decides the hand-off
  // the record leaves open (its last line an "about-to"), records its
  // outcome, and removes what a stopped hand-off left in C:\FBB (witnesses,
  // the lock of a run that was killed). An outcome that cannot be recorded
  // stops the run with "Permission denied", nothing changed.
  void settleOpenHandOff();

  // `corvelan --once` (safeguards/once.h): before the hand-off's command
  // line, mayHandOver reads the record of hand-offs. False when this run's
  // report (its title and period, in the year placed from now) reached the
  // BBS already or its hand-off is undecided: that is said, and the line is
  // not run. The run stops before the hand-off, its MAIL.IN and message
  // files kept, when the record cannot be read or when the report's period
  // ends before that of the last report handed over (a clock set back).
  // True without handOverOnce, and when there is no MAIL.IN to hand over.
  void handOverOnce() { once_ = true; }
  // At the start of stage 6, once stage 5 has made MAIL.IN: starts reading
  // it for the record (its digest, messages and partners), so that the
  // digest of a large MAIL.IN is taken while the line before the hand-off
  // runs and the hand-off waits for the BBS and takes its lock.
  void startReadingMail();
  bool mayHandOver(const Run& run);
  // What the sysop was told when mayHandOver said no; empty otherwise.
  const std::string& handOffSkipped() const { return skipped_; }
  // The checked hand-off of a MAIL.IN that no command line of this run
  // made (corvelan --hand-over of the kept report in `keptFolder`, its
  // import file at the host path `mail`), through handOverChecked as the
  // run's own: `identity` gives the record's title, period, year and what
  // MAIL.IN holds; the copy is written through the witness and replaces
  // nothing. The outcome recorded; a hand-off that did not reach C:\FBB
  // raises its failure, told.
  void handOverMail(const std::string& mail, const HandOff& identity, const std::string& keptFolder);
  // With false, lockStation keeps the leftovers aside without telling the
  // kept reports (the caller tells what concerns it).
  void tellKeptReports(bool tell) { tellKept_ = tell; }
  // How many partners STATUS.2SA lists today, for the kept whole message
  // files a run tells (not counted without it).
  void countPartnersWith(std::function<std::int64_t()> count) { countPartners_ = std::move(count); }
  // What the record says of this run's hand-off; nothing before one.
  std::optional<HandOffState> handOffOutcome() const { return outcome_; }

  // The descriptor of the station's lock, which the command lines keep
  // open; -1 when it is not held.
  int stationLockDescriptor() const { return stationLock_ ? stationLock_.get() : -1; }
  // After a stop (base/stop.h): tells the sysop whether the report this run
  // made reached the BBS, as the record of hand-offs says, what is kept in
  // the stats directory, and the one command that recovers.
  void tellWhatIsKept();

 private:
  // The host path of a DOS name, when it can be mapped.
  bool hostPathOf(std::string_view dosName, dos::HostName& host);
  // The files a pattern matches, when it can be qualified and listed.
  bool filesMatching(std::string_view pattern, std::vector<dos::FoundFile>& files);
  // Decides the open hand-off `aboutTo` from its witness and what C:\FBB
  // holds (`mailIn`, the witness's inode when known), records the outcome
  // in the stats directory `stats`, then removes the witness; nothing when
  // it cannot be looked at or recorded (told).
  std::optional<HandOffState> settleHandOff(const HandOff& aboutTo, const std::string& mailIn,
                                            std::optional<std::uint64_t> placedInode, const std::string& stats);
  // Waits until C:\FBB holds no mail.in and this run holds `lock`, whose
  // path `held` gets as soon as it is made.
  void waitForTheBbs(const std::string& lock, std::string& held);
  // Takes the BBS's lock `lock` with this run's content: 0, -EEXIST when
  // an entry has that name, else the -errno of the write that failed (no
  // lock is taken then).
  int writeLockContent(const std::string& lock);
  std::string readLock(const std::string& lock);
  // Under mail.lck: C:\FBB's (`bbs`) group and owner may read `file`, the
  // witness and then the mail.in it became.
  void letTheBbsRead(const std::string& bbs, const std::string& file);
  // Where this run's report is kept, and the command that recovers.
  std::string keptAdvice();
  [[noreturn]] void stopHandOff(int failure, const std::string& why, bool commandRan = false);

  dos::FileSystem& fs_;
  const dos::Drives& drives_;
  int waitSeconds_;
  Clock& clock_;
  dos::UniqueFd stationLock_;
  std::optional<HandOffState> outcome_;      // what the record says of this run's hand-off
  std::optional<MailReading> mailReading_;   // this run's MAIL.IN, read for the record
  std::string reportTitle_;                  // its title, once it is known
  bool refuseRoot_ = false;
  bool once_ = false;
  std::string skipped_;
  bool tellKept_ = true;
  std::function<std::int64_t()> countPartners_;
  std::string keptFolder_;                   // handOverMail: the kept report handed over
  std::vector<std::string> environment_;     // for the root refusal
  RunAs runAs_;
};

}  // namespace corvelan
