/*
 * Hands a MAIL.IN to the BBS in C:\FBB so that a run stopped midway can still be judged later.
 * handOverChecked makes a witness file, records an about-to line naming it, lets the caller's
 * place do the copy, then has settleHandOff judge the result and append the outcome.
 * settleOpenHandOff does the same for a hand-off an earlier run left open, before it clears
 * leftover witnesses and locks. Both rest on lookAtHandOff, which gathers the evidence (mail.in,
 * witness, lock), and judgeHandOff, which weighs it. That evidence has to stay in place until the
 * outcome is in the record.
 */
#include "safeguards/handover.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/pastecommand.h"
#include "base/cause.h"
#include "base/failure.h"
#include "base/notice.h"
#include "base/shellquote.h"
#include "dos/hosterrors.h"
#include "dos/hostnames.h"
#include "dos/uniquefd.h"
#include "safeguards/bbslock.h"
#include "safeguards/safeguards.h"
#include "safeguards/stationstate.h"

namespace corvelan {

namespace {

constexpr std::string_view kBbsDirectory = "C:\\FBB";
constexpr std::string_view kStatsDirectory = "C:\\FBB\\STATS";

// The part before the last slash: "/c/FBB/mail.in" gives "/c/FBB". A path directly under the root,
// or one with no slash, gives "/" and not an empty string.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The first bytes of a small file (a lock); empty when it cannot be read.
std::string smallFile(dos::FileSystem& fs, const std::string& path) {
  const dos::UniqueFd in(fs, fs.openForReading(path));
  if (!in) return std::string();
  char buffer[256];
  const long n = fs.readBytes(in.get(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// "report 11/26 (01/11-30/11 2026)".
std::string reportName(const HandOff& h) {
  // A line without a year leaves it out: "report 10/26 (01/10-31/10)".
  return "report " + h.title + " (" + h.period + (h.year.empty() ? "" : " " + h.year) + ")";
}

}  // namespace

// The order of the tests decides. The report's own mail.in in place settles it, even when the
// witness is there too as a second name of it. Failing that, a witness still there means the copy
// was not placed. With both gone, a missing lock of ours reads as the BBS having taken the file,
// while a lock still there leaves the matter open.
HandOffState judgeHandOff(const WitnessLook& look) {
  if (look.mailIsTheReport) return HandOffState::reached;
  if (look.witnessThere) return HandOffState::notReached;
  if (!look.lockOfOurs) return HandOffState::reached;
  return HandOffState::undecided;
}

std::string witnessDirectory(const HandOff& aboutTo) { return directoryOf(aboutTo.witness); }

// Fills look without changing anything on the disk. Returns 0 or a negated errno; a missing
// witness or mail.in (-ENOENT) is evidence and not an error, but a missing directory is an error,
// since everything in it would then look gone.
int lookAtHandOff(dos::FileSystem& fs, const HandOff& aboutTo, const std::string& mailIn,
                  std::optional<std::uint64_t> placedInode, WitnessLook& look) {
  look = WitnessLook{};
  const std::string directory = witnessDirectory(aboutTo);
  dos::EntryStatus status;
  if (const int r = fs.entryStatus(directory, status); r < 0) return r;
  if (status.type != dos::HostEntry::Type::directory) return -ENOTDIR;

  const int witness = fs.entryStatus(aboutTo.witness, status);
  if (witness < 0 && witness != -ENOENT) return witness;
  look.witnessThere = witness == 0;

  // Kept apart from status, which still holds the witness's device and inode for the comparison
  // below.
  dos::EntryStatus mail;
  const int found = fs.entryStatus(mailIn, mail);
  if (found < 0 && found != -ENOENT) return found;
  if (found == 0 && mail.type == dos::HostEntry::Type::regular) {
    // A rename keeps the inode, so a match shows the witness became mail.in without reading a
    // byte. placedInode is known just to the run that made the witness; a later run compares with
    // a witness still there, or goes by the digest.
    if ((placedInode && mail.inode == *placedInode) ||
        (look.witnessThere && mail.device == status.device && mail.inode == status.inode)) {
      look.mailIsTheReport = true;  // the witness itself, renamed (or linked) there
    } else if (static_cast<std::int64_t>(mail.size) == aboutTo.bytes && !aboutTo.digest.empty()) {
      // The whole file is read for its digest only when the size already agrees. A line without a
      // digest never matches this way.
      MailContents contents;
      if (const int r = readMailContents(fs, mailIn, contents); r < 0) return r;
      look.mailIsTheReport = contents.digest == aboutTo.digest;
    }
  }
  station::LockOwner owner;
  look.lockOfOurs = station::parseLockContent(smallFile(fs, directory + "/mail.lck"), owner);
  return 0;
}

// The same hand-off with its witness looked for in bbs, the host path C:\FBB has now, which may
// differ from the one recorded. With bbs "/mnt/FBB", "/c/FBB/w1" becomes "/mnt/FBB/w1"; with "/"
// it becomes "/w1", not "//w1".
HandOff witnessIn(const HandOff& aboutTo, const std::string& bbs) {
  HandOff here = aboutTo;
  here.witness = (bbs == "/" ? std::string() : bbs) + aboutTo.witness.substr(aboutTo.witness.rfind('/'));
  return here;
}

// Words what settleHandOff would decide from the same look, but records and removes nothing.
std::string openHandOffForecast(const HandOff& aboutTo, const WitnessLook& look) {
  const std::string what = "the hand-off of " + reportName(aboutTo) + " that a run began at " + aboutTo.when +
                           " was stopped before its outcome was recorded; the next run decides it first: ";
  switch (judgeHandOff(look)) {
    case HandOffState::reached:
      // judgeHandOff has two ways to "reached"; the text names the one that applied.
      return what + (look.mailIsTheReport ? "C:\\FBB holds its mail.in" : "its witness is gone and so is the lock") +
             ", so it is recorded as reached and not sent again";
    case HandOffState::notReached:
      return what + "its witness " + aboutTo.witness + " is still there, so the copy was not placed: it is recorded "
                    "as not reached, and that run's MAIL.IN is kept aside";
    default:
      return what + undecidedAdvice(aboutTo, std::string());
  }
}

// An empty keptFolder gives general advice; a known one gives the two commands ready to paste,
// quoted for the shell.
std::string undecidedAdvice(const HandOff& h, const std::string& keptFolder) {
  std::string text = "whether " + reportName(h) + " reached the BBS cannot be told: the witness of its hand-off (" +
                     h.witness + ") is gone, but C:\\FBB holds no mail.in of its bytes and the BBS's lock of that run "
                     "was still there, so something else removed one of them. Look in the BBS's message list (its "
                     "console, or dirmes.sys in its data folder) for the private messages titled \"... " + h.title + " ...\"" +
                     (h.partners.empty() ? std::string() : " to " + joined(h.partners)) +
                     " imported since " + h.when + "; corvelan --once counts the report as sent.";
  if (keptFolder.empty()) {
    return text + " Its MAIL.IN is kept aside as a report of that outcome (a run keeps it in the station's kept "
                  "folder, and names it with the corvelan --hand-over KEPT that sends it when the messages are not "
                  "there, and the rm -r that drops it when they are)";
  }
  return text + " When they are not there: " + corvelanCommand("--hand-over " + shellQuoted(keptFolder)) +
         "; when they are, drop it: rm -r -- " + shellQuoted(keptFolder);
}

// Looks, judges, records, and removes the witness last, because the witness is what a later run
// would judge by. Returns nothing when the look or the append fails; the witness is then left
// alone and the about-to line stays open.
std::optional<HandOffState> Safeguards::settleHandOff(const HandOff& aboutTo, const std::string& mailIn,
                                                      std::optional<std::uint64_t> placedInode,
                                                      const std::string& stats) {
  WitnessLook look;
  if (const int r = lookAtHandOff(fs_, aboutTo, mailIn, placedInode, look); r < 0) {
    notice("the hand-off of " + reportName(aboutTo) + " cannot be looked at in " + witnessDirectory(aboutTo) + " (" +
           std::strerror(-r) + "); its outcome is not recorded, and its witness " + aboutTo.witness + " is kept");
    return std::nullopt;
  }
  HandOff outcome = aboutTo;
  outcome.state = judgeHandOff(look);
  // The witness belongs to the about-to line; the outcome line carries the time of the decision
  // instead of the start.
  outcome.witness.clear();
  outcome.when = handOffTime(clock_.wallSeconds());
  // Comes before the append, whose failure returns early, so a mail.in that is in place gets this
  // either way.
  if (look.mailIsTheReport) letTheBbsRead(witnessDirectory(aboutTo), mailIn);
  if (const int r = appendHandOff(fs_, stats, outcome); r < 0) {
    notice("the outcome of the hand-off of " + reportName(aboutTo) + " (" + std::string(stateWord(outcome.state)) +
           ") cannot be written in the record of hand-offs " + station::handoffRecordPath(stats) + ": " +
           recordWriteError(fs_, stats, r) + "; its witness " + aboutTo.witness + " is kept, from which the next run decides it");
    return std::nullopt;
  }
  // Recorded: the witness has told what it could. A witness still there
  // was not placed (or is a second name of the mail.in placed).
  // A removal a power cut loses leaves a witness the next run removes.
  if (look.witnessThere && fs_.removeFile(aboutTo.witness) == 0) (void)fs_.syncDirectory(witnessDirectory(aboutTo));
  return outcome.state;
}

// Has to run before this run appends to the record, since it looks at the last line alone:
// about-to there means no outcome followed.
void Safeguards::settleOpenHandOff() {
  dos::HostName stats, bbs;
  if (!hostPathOf(kStatsDirectory, stats) || !stats.exists || stats.type != dos::HostEntry::Type::directory) return;
  const bool bbsThere =
      hostPathOf(kBbsDirectory, bbs) && bbs.exists && bbs.type == dos::HostEntry::Type::directory;
  // Another run may be under way: what it left is its own. Without C:\FBB
  // the run stops at its first command line.
  if (!stationLock_ || !bbsThere) return;
  if (const std::optional<HandOff> open = lastRecordLine(fs_, stats.path);
      open && open->state == HandOffState::aboutTo) {
    const HandOff last = witnessIn(*open, bbs.path);
    dos::HostName mail;
    const std::string mailIn =
        hostPathOf(std::string(kBbsDirectory) + "\\MAIL.IN", mail) ? mail.path : bbs.path + "/mail.in";
    // No inode is passed, as the record does not hold one.
    const std::optional<HandOffState> state = settleHandOff(last, mailIn, std::nullopt, stats.path);
    const std::string what = "the hand-off of " + reportName(last) + " that a run began at " + last.when +
                             " was stopped before its outcome was recorded";
    // Going on would append new lines after the open one, and it would no longer be the last line
    // and so never be found again.
    if (!state) {
      notice(what + "; this run stops before it changes anything, so that the next one can still decide it");
      noteCauseText("an earlier hand-off whose outcome cannot be recorded");
      raiseFailure(failure::permissionDenied);
    }
    if (*state == HandOffState::reached) {
      notice(what + ": it had reached the BBS in " + bbs.path + ", and is recorded as reached");
    } else if (*state == HandOffState::notReached) {
      notice(what + ": it had not reached the BBS (its witness was still in " + bbs.path +
             "), and is recorded as not reached");
    } else {
      notice("warning: " + what + "; " + undecidedAdvice(last, std::string()));
    }
  }
  // What a stopped hand-off left besides: witnesses not placed, and the
  // lock of a run that was killed, which would hold the BBS off a mail.in
  // placed under it for minutes.
  std::vector<dos::HostEntry> entries;
  // Must follow the settling above: with the witness swept away first, a copy that was never
  // placed could be judged as reached. A directory that cannot be listed is passed over.
  if (fs_.listDirectory(bbs.path, entries) == 0) {
    for (const dos::HostEntry& e : entries) {
      const std::string path = bbs.path + "/" + e.name;
      if (e.type == dos::HostEntry::Type::regular && e.name.starts_with(kWitnessPrefix) &&
          fs_.isSymbolicLink(path) == 0) {
        (void)fs_.removeFile(path);  // one that stays is passed over, and tried again by the next run
      }
    }
  }
  const std::string lock = bbs.path + "/mail.lck";
  // Also after the settling, which reads this lock: with it gone, an undecided hand-off would be
  // judged as reached.
  if (leftByAKilledRun(smallFile(fs_, lock), true)) {
    notice("removing " + lock + ", left by a run of corvelan that was killed (it names a process that no longer "
           "runs, and nothing that run started holds the station)");
    (void)fs_.removeFile(lock);  // one that stays is met again, and waited on, by the hand-off
  }
}

// Place runs under the BBS's lock, between the about-to line and the outcome line. The state
// returned is empty when no record was kept or the outcome could not be settled.
Safeguards::HandOver Safeguards::handOverChecked(const std::string& mailIn, const Identify& identify,
                                                 const Place& place) {
  // The BBS's lock, held from the wait until the outcome is recorded.
  struct HeldLock {
    dos::FileSystem& fs;
    std::string path;
    void release() {
      if (path.empty()) return;
      // The path is emptied first, so a second release does nothing. A lock already gone (-ENOENT)
      // is no failure.
      const std::string lock = std::exchange(path, std::string());
      if (const int r = fs.removeFile(lock); r < 0 && r != -ENOENT) {
        notice("the BBS's import lock " + lock + " cannot be removed (" + std::strerror(-r) +
               "): the BBS imports nothing until it is gone; the BBS removes it about five minutes after it finds it over "
               "a mail.in, when it may, and a next run of corvelan once it is over an hour old");
      }
    }
    // Runs on a return and on an exception alike, after settleHandOff has read the lock as
    // evidence.
    ~HeldLock() { release(); }
  } held{fs_, std::string()};
  dos::HostName bbs, stats, target;
  const bool guarded = hostPathOf(kBbsDirectory, bbs) && bbs.exists &&
                       bbs.type == dos::HostEntry::Type::directory && hostPathOf(kStatsDirectory, stats) &&
                       hostPathOf(std::string(kBbsDirectory) + "\\MAIL.IN", target);
  if (!guarded) return HandOver{place(std::string(), std::string()), std::nullopt};  // it fails as it always did
  waitForTheBbs(bbs.path + "/mail.lck", held.path);
  // Without a MAIL.IN to identify, place still runs under the lock, but with no witness and no
  // record line.
  if (mailIn.empty()) return HandOver{place(target.path, std::string()), std::nullopt};

  HandOff h;
  // Done before the witness is made, so a file that cannot be read leaves nothing behind in
  // C:\FBB.
  if (const int r = identify(h); r < 0) {
    stopHandOff(dos::failureForHostError(dos::HostOperation::read, -r),
                mailIn + " cannot be read for the record of hand-offs: " + std::strerror(-r));
  }
  h.when = handOffTime(clock_.wallSeconds());
  // A year from identify is kept; otherwise it follows from today's date: 01/12-31/12 handed over
  // on 2027-01-01 gives 2026.
  if (h.year.empty()) h.year = periodYear(h.period, h.when);

  // The witness: made, readable by the BBS, and on the disk before the
  // line that names it.
  std::string witness = bbs.path + "/" + std::string(kWitnessPrefix) + "XXXXXX";
  std::optional<std::uint64_t> inode;
  {
    const dos::UniqueFd made(fs_, fs_.createTemporary(witness, dos::kNewFileMode));
    if (!made) {
      stopHandOff(dos::failureForHostError(dos::HostOperation::openForWriting, -made.error()),
                  "the hand-off's witness cannot be made in " + bbs.path + ": " + std::strerror(-made.error()));
    }
    dos::EntryStatus status;
    // Without an inode the hand-off still goes on; settling then relies on the witness or the
    // digest.
    if (fs_.openFileStatus(made.get(), status) == 0) inode = status.inode;
  }
  letTheBbsRead(bbs.path, witness);
  h.state = HandOffState::aboutTo;
  h.witness = witness;
  // Synced before the line is written: after a power cut, a line naming a witness that never got
  // to the disk could read as reached.
  if (const int synced = fs_.syncDirectory(bbs.path); synced < 0) {
    (void)fs_.removeFile(witness);  // named in no record line: one that stays is removed by the next run
    stopHandOff(dos::failureForHostError(dos::HostOperation::writeOut, -synced),
                "the hand-off's witness cannot be made in " + bbs.path + ": " + std::strerror(-synced));
  }
  // Written before the copy, so that a stop from here on leaves an open line for
  // settleOpenHandOff.
  if (const int written = appendHandOff(fs_, stats.path, h); written < 0) {
    // The line may have reached the record all the same (its sync
    // refused): the witness stays, and says "not placed" to the next run.
    stopHandOff(dos::failureForHostError(dos::HostOperation::writeOut, -written),
                "its line cannot be written before the copy: " + recordWriteProblem(fs_, stats.path, written) +
                    "; nothing was handed over");
  }

  dos::CommandOutcome outcome;
  try {
    outcome = place(target.path, witness);
  } catch (...) {
    // Stopped while the copy was placed: what it did is recorded before
    // the BBS's lock goes.
    outcome_ = settleHandOff(h, target.path, inode, stats.path);
    // The exception carries no state to the caller, so the advice is given here; on the normal
    // path the state is returned.
    if (outcome_ == HandOffState::undecided) notice("warning: " + undecidedAdvice(h, std::string()));
    throw;
  }
  // Settled whatever place returned: the state comes from what lies in C:\FBB, not from the
  // outcome of the command.
  outcome_ = settleHandOff(h, target.path, inode, stats.path);
  return HandOver{outcome, outcome_};
}

}  // namespace corvelan
