/*
 * Guards the points of a run where mail could be lost or sent twice: the start, the copy of the
 * log folder and the hand-off to the BBS. lockStation has to come first, because settling an open
 * hand-off and moving leftovers both rest on its lock. Both hand-offs, the run's COPY in handOver
 * and a kept report in handOverMail, pass two callbacks to handOverChecked and turn the recorded
 * state it returns into a normal return or a stop. The report title, kept folder and recorded
 * outcome stay in members, so that the advice after a stop fits how far the run came.
 */
#include "safeguards/safeguards.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "base/pastecommand.h"
#include "base/cause.h"
#include "base/failure.h"
#include "base/notice.h"
#include "base/shellquote.h"
#include "base/stop.h"
#include "dos/filewriter.h"
#include "dos/hosterrors.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "dos/uniquefd.h"
#include "safeguards/access.h"
#include "safeguards/bbslock.h"
#include "safeguards/handoffs.h"
#include "safeguards/stationstate.h"
#include "safeguards/leftovers.h"
#include "safeguards/stationstate.h"

namespace corvelan {

namespace {

constexpr std::string_view kLogFolder = "C:\\FBB\\SYSTEM\\LOG";
constexpr std::string_view kBbsDirectory = "C:\\FBB";
constexpr std::string_view kStatsDirectory = "C:\\FBB\\STATS";
// The longest pause between two looks in waitForTheBbs, which also asks after each pause whether
// the run is to stop.
constexpr std::chrono::milliseconds kPoll(250);

// Names the copy of the log folder must not bring into the stats directory:
// what the run would run, join into MAIL.IN or hand to the BBS, and the
// station's own files.
bool forbiddenInLogFolder(std::string_view dosName) {
  // The comparison is exact, so the name must come in upper case, as a DOS name. "A.BAT" has its
  // last dot at 1 and gives "BAT", which is refused; "README" has no dot and passes.
  if (dosName == "STATUS.BAT" || dosName == "STATUS.2SA") return true;
  const std::size_t dot = dosName.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = dosName.substr(dot + 1);
  return ext == "BAT" || ext == "COM" || ext == "EXE" || ext == "PMI" || ext == "IN";
}

// Meant for entries already known not to be regular files: whatever is no directory gets the
// general wording.
std::string typeName(const dos::HostName& host) {
  return host.type == dos::HostEntry::Type::directory ? "a directory" : "no regular file";
}

}  // namespace

std::string recoveryCommand() { return corvelanCommand("--once"); }

int handoffWaitSeconds(const std::vector<std::string>& environment) {
  return settings::secondsOf(environment, settings::kHandoffWait, settings::kHandoffWaitSeconds);
}

int commandTimeoutSeconds(const std::vector<std::string>& environment) {
  return settings::secondsOf(environment, settings::kCommandTimeout, settings::kCommandTimeoutSeconds);
}

// The file system, drives and clock are kept as references and must outlive this object.
Safeguards::Safeguards(dos::FileSystem& fs, const dos::Drives& drives, int handoffWaitSeconds, Clock& clock)
    : fs_(fs), drives_(drives), waitSeconds_(handoffWaitSeconds), clock_(clock) {}

// True means only that the name could be mapped, not that anything is there: callers look at
// host.exists as well.
bool Safeguards::hostPathOf(std::string_view dosName, dos::HostName& host) {
  dos::QualifiedName q;
  return dos::qualifyNameOrRefuse(dosName, drives_, q) == 0 && dos::resolveHostName(fs_, drives_, q, host) == 0;
}

bool Safeguards::filesMatching(std::string_view pattern, std::vector<dos::FoundFile>& files) {
  dos::QualifiedName q;
  return dos::qualifyNameOrRefuse(pattern, drives_, q) == 0 && dos::findFiles(fs_, drives_, q, files) == 0;
}

// Only stores what the check needs; lockStation makes the check, so this has to be called before
// it.
void Safeguards::refuseRootOnAStationOthersCanChange(const std::vector<std::string>& environment, RunAs runAs) {
  refuseRoot_ = true;
  environment_ = environment;
  runAs_ = std::move(runAs);
}

void Safeguards::lockStation(Run& run) {
  // Set before anything can fail, so that a refusal below is reported at this place.
  run.at(Stage::preparation, step::kStationLock);
  if (!drives_.isMapped('C')) return;  // no station: the first command line fails
  // The effective user counts, since its rights are what the commands run with. The check stands
  // before the lock and the two steps under it, because those already change files.
  if (refuseRoot_ && ::geteuid() == 0) {
    const std::vector<ChangeableEntry> found = changeableByOthers(fs_, drives_, environment_);
    if (!found.empty()) {
      notice("this run is root's, and another user can change what it would execute or trust: " +
             changeableList(found) + "; nothing has been changed");
      notice(runAsOwnerAdvice(fs_, drives_, environment_, found, runAs_));
      noteCauseText("a run as root on a station that another user can change");
      raiseFailure(failure::permissionDenied);
    }
  }
  const std::string& root = drives_.root('C');
  // The result is either a descriptor or a negated errno, and error() below gives the latter back.
  // The descriptor stays in the member, which keeps the lock beyond this method.
  stationLock_ = dos::UniqueFd(fs_, fs_.lockExclusive(root));
  if (stationLock_) {
    // Settling goes first: it decides from the record and the witness whether the last report
    // arrived, and must do so before keepLeftovers moves files away.
    settleOpenHandOff();
    keepLeftovers();
    return;
  }
  const int error = -stationLock_.error();
  // Only this error means that somebody else holds the lock. The others mean that no lock can be
  // had here, and the run goes on.
  if (error == EWOULDBLOCK) {
    notice("another run holds the station (C: is " + root + "), or a program a run started is still running and "
           "holds it: this run stops before it changes anything");
    noteCauseText("another run, or a program a run started, holds the station's lock");
    raiseFailure(failure::permissionDenied);
  }
  // A root that is missing makes the first command line fail, as it always
  // did; a file system without locks leaves runs unguarded, which is said.
  if (error != ENOENT && error != ENOTDIR) {
    notice("the station's lock cannot be taken on C: (" + root + "): " + std::strerror(error) +
           "; nothing keeps a second run from starting meanwhile");
  }
  // Without the lock the leftovers are still moved aside, but an open hand-off is not settled, as
  // that step requires the lock.
  keepLeftovers();
}

std::string unimportableHandOff(dos::FileSystem& fs, const dos::Drives& drives) {
  dos::QualifiedName q;
  dos::HostName host;
  // A name that cannot be mapped, a missing entry and a regular file all give the empty string,
  // which callers read as nothing in the way.
  if (dos::qualifyNameOrRefuse(std::string(kBbsDirectory) + "\\MAIL.IN", drives, q) != 0 ||
      dos::resolveHostName(fs, drives, q, host) != 0 || !host.exists || host.type == dos::HostEntry::Type::regular) {
    return std::string();
  }
  std::string target;
  // Counts as a link only when its target could be read too, as the message quotes the target.
  const bool link = fs.isSymbolicLink(host.path) == 1 && fs.readSymbolicLink(host.path, target) == 0;
  // rmdir removes an empty directory only: what is in one is looked at first.
  const bool folder = !link && host.type == dos::HostEntry::Type::directory;
  // A link to a directory gets rm, since rmdir does not remove links; only a real directory gets
  // rmdir. The "--" keeps a path from being read as an option.
  return "C:\\FBB\\MAIL.IN (" + host.path + ") is " + typeName(host) + (link ? " (a link to " + target + ")" : "") +
         ", which the BBS cannot import; remove it: " + (folder ? "rmdir -- " : "rm -- ") + shellQuoted(host.path);
}

// Collects the names in two passes, first by DOS name for the forbidden ones, then by host name
// for links, since what the DOS search finds does not tell whether an entry is a link. A link with
// a forbidden name can therefore be listed twice.
std::string refusedInLogFolder(dos::FileSystem& fs, const dos::Drives& drives) {
  std::string names;
  const auto add = [&](const std::string& name) {
    if (!names.empty()) names += ", ";
    names += name;
  };
  dos::QualifiedName pattern;
  std::vector<dos::FoundFile> files;
  if (dos::qualifyNameOrRefuse(std::string(kLogFolder) + "\\*.*", drives, pattern) != 0 ||
      dos::findFiles(fs, drives, pattern, files) != 0) {
    return names;  // the copy finds nothing either
  }
  for (const dos::FoundFile& f : files) {
    if (forbiddenInLogFolder(f.dosName)) add(f.dosName);
  }
  // A link leads the copy out of the log folder, to whatever it names.
  dos::QualifiedName q;
  dos::HostName folder;
  std::vector<dos::HostEntry> entries;
  // A folder that is missing or cannot be listed adds no links; the names of the first pass are
  // still returned.
  if (dos::qualifyNameOrRefuse(kLogFolder, drives, q) == 0 && dos::resolveHostName(fs, drives, q, folder) == 0 &&
      folder.exists && fs.listDirectory(folder.path, entries) == 0) {
    for (const dos::HostEntry& e : entries) {
      if (fs.isSymbolicLink(folder.path + "/" + e.name) == 1) add(e.name + " (a link)");
    }
  }
  return names;
}

void Safeguards::checkLogFolder() {
  const std::string names = refusedInLogFolder(fs_, drives_);
  if (names.empty()) return;
  // Noted before the failure is raised, since the COPY line this check precedes has not run.
  noteCommandNotRun();
  notice(std::string(kLogFolder) + " holds " + names + ": " + std::string(kLogFolderRefusal));
  raiseFailure(failure::permissionDenied);
}

// Begins at most once and only when MAIL.IN exists. If it did not begin here, handOver begins the
// reading itself.
void Safeguards::startReadingMail() {
  dos::HostName ours;
  if (!mailReading_ && hostPathOf(std::string(kStatsDirectory) + "\\MAIL.IN", ours) && ours.exists) {
    mailReading_.emplace(fs_, ours.path);
  }
}

dos::CommandOutcome Safeguards::handOver(Run& run, std::string_view commandLine) {
  std::vector<dos::FoundFile> mail;
  // The pattern has no directory, so it is looked up where the COPY will look, in the current
  // directory. This run's own MAIL.IN is looked up below by its full name.
  if (!filesMatching("*.IN", mail) || mail.empty()) return run.commands.runCommand(commandLine);  // nothing to hand over

  dos::HostName ours, bbs;
  const bool made = hostPathOf(std::string(kStatsDirectory) + "\\MAIL.IN", ours) && ours.exists;
  hostPathOf(kBbsDirectory, bbs);
  // Kept in the member before the hand-off begins, so that tellWhatIsKept can name the report if a
  // stop comes in the middle.
  reportTitle_ = run.context.reportNumber + "/" + trimLeadingBlanks(run.context.reportSuffix);
  // What the record will say of MAIL.IN, read while the hand-off waits
  // (from the start of stage 6 on, when startReadingMail began it).
  if (made && !mailReading_) mailReading_.emplace(fs_, ours.path);
  // Waits for the reading to end and fills the identity from it; a negative errno is passed on so
  // that the hand-off stops before the copy. It depends on mailReading_, which is started only
  // when this run made a MAIL.IN; otherwise handOverChecked gets an empty path and records
  // nothing.
  const Identify identify = [&](HandOff& h) {
    MailContents contents;
    if (const int r = mailReading_->wait(contents); r < 0) return r;
    h.title = reportTitle_;
    h.period = run.context.periodStart + "-" + run.context.periodEnd;
    h.messages = contents.messages;
    h.bytes = contents.bytes;
    h.partners = std::move(contents.partners);
    h.digest = std::move(contents.digest);
    return 0;
  };
  // The copy replaces nothing in C:\FBB: a mail.in another tool drops there
  // meanwhile, without the lock, stays as it is. This run's MAIL.IN is
  // written through the witness.
  const Place place = [&](const std::string& target, const std::string& witness) {
    // An empty target means there is no C:\FBB directory: the line runs unchanged and fails or
    // succeeds by itself.
    if (target.empty()) return run.commands.runCommand(commandLine);
    std::vector<std::string> settings = {std::string(dos::kNoReplaceVariable) + "=" + bbs.path};
    if (!witness.empty()) {
      // Joins the target and the last part of the witness's path, slash included: target
      // /c/fbb/mail.in and witness /c/fbb/w1 give /c/fbb/mail.in/w1. A file name holds no slash,
      // so the last one separates the two again.
      settings.push_back(std::string(dos::kWriteThroughVariable) + "=" + target + witness.substr(witness.rfind('/')));
    }
    return run.commands.runCommandWith(commandLine, settings);
  };
  const HandOver done = handOverChecked(made ? ours.path : std::string(), identify, place);
  const dos::CommandOutcome& outcome = done.outcome;
  if (done.reached == HandOffState::reached) {
    // The report has arrived although the command failed. This does not go through stopHandOff,
    // whose advice is to hand the report over again and would send it twice.
    if (outcome.failed()) {
      dos::HostName placed;
      hostPathOf(std::string(kBbsDirectory) + "\\MAIL.IN", placed);
      notice("the hand-off to the BBS stops: " + std::string(commandLine) + " did not complete (" + outcome.cause +
             "), but MAIL.IN had reached " + placed.path + " already, and the record of hand-offs says so: do not "
             "hand it over again; to finish the run: " + recoveryCommand());
      raiseFailure(outcome.failure);
    }
    return outcome;
  }
  if (done.reached == HandOffState::undecided) {
    stopHandOff(outcome.failed() ? outcome.failure : failure::pathFileAccessError,
                "C:\\FBB (" + bbs.path + ") no longer holds the witness of this run's copy, nor its mail.in", true);
  }
  // From here on the report is not known to have arrived. A line that succeeded without a MAIL.IN
  // of this run has nothing to settle.
  if (!made && !outcome.failed()) return outcome;  // no MAIL.IN of this run's: nothing of its making to record
  if (!done.reached && !outcome.failed()) {
    // Placed, but its line could not be written: the next run decides it
    // from the witness, which is gone.
    return outcome;
  }
  // Looked at before the command's own failure, because a mail.in that appeared makes the copy
  // refuse to replace it, and that is the more useful cause to tell.
  dos::HostName appeared;
  if (hostPathOf(std::string(kBbsDirectory) + "\\MAIL.IN", appeared) && appeared.exists) {
    stopHandOff(failure::permissionDenied,
                "a mail.in appeared in " + bbs.path + " while MAIL.IN was copied there (" + appeared.path +
                    ", put there without the BBS's lock); it is taken for one the BBS has not imported yet, "
                    "kept and not replaced",
                true);
  }
  if (!outcome.failed()) {
    stopHandOff(failure::pathFileAccessError, std::string(commandLine) + " placed no MAIL.IN in " + bbs.path, true);
  }
  // stopHandOff does not return, so no outcome is needed after it.
  stopHandOff(outcome.failure, std::string(commandLine) + " did not complete: " + outcome.cause, true);
}

void Safeguards::letTheBbsRead(const std::string& bbs, const std::string& path) {
  dos::EntryStatus directory, file;
  if (fs_.entryStatus(bbs, directory) != 0 || fs_.entryStatus(path, file) != 0) return;
  // Bits are only added: whatever the file already allowed stays allowed.
  const std::uint32_t mode = file.mode | kOwnerAndGroupRead;
  if (file.group != directory.group || file.mode != mode) {
    // Whether it took is read back: the status below decides.
    (void)fs_.setGroupAndMode(path, file.group != directory.group ? std::int64_t{directory.group} : -1, mode);
    if (fs_.entryStatus(path, file) != 0) return;
  }
  // Judged by the status read back, not by the result of the change. If it did not take, the sysop
  // is told how to mend it and the hand-off goes on.
  if (readableByOwnerAndGroup(file, directory)) return;
  const std::string user = dos::userName(directory.owner);
  const std::string group = dos::groupName(directory.group);
  notice("C:\\FBB\\MAIL.IN (" + path + ") cannot be made readable by the owner and the group of C:\\FBB, user " +
         user + " and group " + group + " (it is mode " + octal(file.mode) + ", user " + dos::userName(file.owner) +
         ", group " + dos::groupName(file.group) + "): a BBS that runs as either cannot import it; as root: chgrp " +
         shellQuoted(group) + " " + shellQuoted(path) + " && chmod g+r " + shellQuoted(path));
}

void Safeguards::waitForTheBbs(const std::string& lock, std::string& held) {
  // Fixed once, before the loop, so that retries and removed locks do not lengthen the wait.
  const auto deadline = clock_.now() + std::chrono::seconds(waitSeconds_);
  bool told = false;
  for (;;) {
    dos::HostName waiting;
    const bool mailThere = hostPathOf(std::string(kBbsDirectory) + "\\MAIL.IN", waiting) && waiting.exists;
    // Waiting does not help here, as the BBS cannot take such an entry; the run stops at once
    // instead of using up the wait.
    if (mailThere && waiting.type != dos::HostEntry::Type::regular) {
      const std::string why = unimportableHandOff(fs_, drives_);
      noteCauseText(why);
      stopHandOff(failure::pathFileAccessError, why);
    }
    // The lock is tried for only while no mail.in is there, since holding it would keep the BBS
    // from importing that file.
    if (!mailThere) {
      const int created = writeLockContent(lock);
      if (created == 0) {
        // The caller learns of the lock before the second look at mail.in, so that a stop from
        // here on finds it in `held` and can let it go.
        held = lock;
        // Under the lock nothing but this run puts a mail.in there.
        if (!(hostPathOf(std::string(kBbsDirectory) + "\\MAIL.IN", waiting) && waiting.exists)) return;
        // Our lock would keep the BBS from the mail.in it is to take.
        if (const int r = fs_.removeFile(held); r < 0) {
          stopHandOff(dos::failureForHostError(dos::HostOperation::deleteFile, -r),
                      lock + " cannot be removed (" + std::strerror(-r) + "), and a C:\\FBB\\MAIL.IN appeared under it");
        }
        // Cleared only once the lock is gone. The loop then waits for the mail.in that appeared,
        // as for one that was there from the start.
        held.clear();
      } else if (created == -EEXIST) {
        dos::EntryStatus status;
        // The station's lock is part of the proof: while this run holds it, no program left over
        // from the killed run can. A removal that works tries again without a pause.
        if (leftByAKilledRun(readLock(lock), static_cast<bool>(stationLock_))) {
          notice("removing " + lock + ", left by a run of corvelan that was killed (it names a process that no "
                 "longer runs, and nothing that run started holds the station)");
          // One that cannot be removed is waited on as the BBS's own.
          if (fs_.removeFile(lock) == 0) continue;
        }
        // Uses the wall clock, because the age is measured against the file's modification time;
        // the deadline uses the other clock. A lock that vanished meanwhile has no status and is
        // simply tried for again on the next pass.
        if (fs_.entryStatus(lock, status) == 0 && olderThanTheBbsWaits(status.modified, clock_.wallSeconds())) {
          notice("removing " + lock + ", a lock older than an hour that nobody holds any more (left behind)");
          if (fs_.removeFile(lock) == 0) continue;
        }
      } else {
        // Errors other than an existing lock, such as missing permission, are not waited on.
        stopHandOff(dos::failureForHostError(dos::HostOperation::openForWriting, -created),
                    "the BBS's lock " + lock + " cannot be created: " + std::strerror(-created));
      }
    }
    // Read after the attempt, so that even a wait of 0 s tries once; it then stops without
    // announcing a wait.
    const auto now = clock_.now();
    if (!told && now < deadline) {
      // Said once, so that a run that seems to hang tells what it waits for.
      told = true;
      notice("the hand-off waits up to " + std::to_string(waitSeconds_) + " s for the BBS " +
             (mailThere ? "to take the previous C:\\FBB\\MAIL.IN (" + waiting.path + ")"
                        : "to release its import lock " + lock));
    }
    if (now >= deadline) {
      const std::string waited = std::to_string(waitSeconds_) + " s";
      if (mailThere) {
        stopHandOff(failure::permissionDenied, "the BBS has not taken the previous C:\\FBB\\MAIL.IN (" + waiting.path +
                                                   ") within " + waited + "; it is kept and not replaced");
      }
      stopHandOff(failure::permissionDenied,
                  lock + " has been held for " + waited + " (the BBS is importing, or a lock was left behind)");
    }
    // The last pause is cut to what is left: with 100 ms to go it sleeps 100 ms, not 250, and one
    // more attempt is made at the deadline.
    clock_.sleepFor(std::min<std::chrono::steady_clock::duration>(kPoll, deadline - now));
    // This run does not hold the BBS's lock at this point, so a stop leaves none behind.
    stopWhenAsked();
  }
}

int Safeguards::writeLockContent(const std::string& lock) {
  // Written and synced under a temporary name of the file writer's (which
  // removes one a killed run left), then given the lock's name only while
  // no entry has it: a lock of ours is never seen empty or half written,
  // and a write that fails takes no lock.
  const std::string content = station::lockContent(thisRun());
  // The callback can only answer true or false, so the error that made it refuse is carried out in
  // this variable.
  int failed = 0;
  const int r = dos::writeFile(fs_, lock, false, false, [&](int handle) {
    std::string_view rest(content);
    while (!rest.empty()) {
      // A write may take only part: if 30 of 50 bytes are written, the next round offers the
      // remaining 20.
      const long wrote = fs_.writeBytes(handle, rest.data(), rest.size());
      if (wrote <= 0) {
        // A write of 0 bytes counts as an input/output error, otherwise the loop would never end.
        failed = wrote < 0 ? static_cast<int>(wrote) : -EIO;
        return false;
      }
      rest.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
  });
  // kFillRefused says only that the callback gave up, so its own error is returned instead. Other
  // results pass unchanged, among them the -EEXIST on which waitForTheBbs waits.
  return r == dos::kFillRefused ? failed : r;
}

// A lock that is missing, unreadable or empty gives an empty string. One read of at most 256 bytes
// is made, so longer content is cut off.
std::string Safeguards::readLock(const std::string& lock) {
  const dos::UniqueFd in(fs_, fs_.openForReading(lock));
  if (!in) return std::string();
  char buffer[256];
  const long n = fs_.readBytes(in.get(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// The notices come before raiseFailure, which does not return. `commandRan` is true once the copy
// was tried; otherwise the command line is noted as not run.
void Safeguards::stopHandOff(int failure, const std::string& why, bool commandRan) {
  if (!commandRan) noteCommandNotRun();
  notice("the hand-off to the BBS stops: " + why);
  notice(keptAdvice());
  raiseFailure(failure);
}

void Safeguards::handOverMail(const std::string& mail, const HandOff& identity, const std::string& keptFolder) {
  // Set before the first possible stop, since keptAdvice chooses between the two ways to recover
  // by this member.
  keptFolder_ = keptFolder;
  reportTitle_ = identity.title;
  dos::HostName bbs;
  // Checked here because no COPY line follows that would report a missing C:\FBB itself.
  if (!hostPathOf(kBbsDirectory, bbs) || !bbs.exists || bbs.type != dos::HostEntry::Type::directory) {
    stopHandOff(failure::pathNotFound, "C:\\FBB (" + bbs.path + ") is no directory");
  }
  const Identify identify = [&](HandOff& h) {
    h = identity;
    return 0;
  };
  // Written through the witness by the file writer below COPY, as the
  // run's COPY writes it: synced, then renamed to mail.in only while no
  // entry has that name.
  const Place place = [&](const std::string& target, const std::string& witness) {
    // Without both names the copy could not be written through a witness, so it is refused instead
    // of being made unrecorded.
    if (target.empty() || witness.empty()) {
      return dos::CommandOutcome::failedWith(failure::pathNotFound, "C:\\FBB cannot be found");
    }
    int failed = 0;
    const int r = dos::writeFileThrough(fs_, target, witness, false,
                                        [&](int out) { return (failed = dos::appendFileTo(fs_, mail, out)) == 0; });
    if (r == 0) return dos::CommandOutcome::completed();
    // Both sources hold negated errno values, and strerror needs the positive one: -ENOSPC from
    // appendFileTo arrives as kFillRefused with `failed` set, and becomes ENOSPC here.
    const int error = r == dos::kFillRefused ? -failed : -r;
    return dos::CommandOutcome::failedWith(dos::failureForHostError(dos::HostOperation::writeOut, error),
                                           std::strerror(error));
  };
  const HandOver done = handOverChecked(mail, identify, place);
  // What is recorded decides, not the copy's outcome: a report that arrived is not reported as
  // failed, even if a later step of the copy was.
  if (done.reached == HandOffState::reached) return;
  if (done.reached == HandOffState::undecided) {
    stopHandOff(failure::pathFileAccessError, "C:\\FBB (" + bbs.path + ") no longer holds the witness of the copy, "
                "nor its mail.in", true);
  }
  dos::HostName appeared;
  if (hostPathOf(std::string(kBbsDirectory) + "\\MAIL.IN", appeared) && appeared.exists) {
    stopHandOff(failure::permissionDenied, "a mail.in appeared in " + bbs.path + " while the report was copied there ("
                + appeared.path + ", put there without the BBS's lock); it is not replaced", true);
  }
  // A copy that reports success but is not recorded as arrived has no failure code of its own, so
  // a file access error stands in for it.
  stopHandOff(done.outcome.failed() ? done.outcome.failure : failure::pathFileAccessError,
              "the copy into " + bbs.path + " did not complete: " + done.outcome.cause, true);
}

std::string Safeguards::keptAdvice() {
  if (!keptFolder_.empty()) {
    // Only the folder's last part is given to --hand-over: /x/kept/r1 gives r1. Without a slash,
    // npos + 1 wraps to 0 and the whole name is used.
    return "the kept report stays in " + shownName(keptFolder_) + "; once the cause is mended, hand it over again: corvelan "
           "--hand-over " + shellQuoted(keptFolder_.substr(keptFolder_.rfind('/') + 1));
  }
  dos::HostName stats;
  // When the name cannot be mapped to a host path, the DOS name is shown instead.
  const std::string statsPath = hostPathOf(kStatsDirectory, stats) ? stats.path : std::string(kStatsDirectory);
  return "MAIL.IN and the message files are kept in " + statsPath + "; once the cause is mended, run again: " +
         recoveryCommand() + " (it keeps them aside, makes the report again and hands it over once)";
}

void Safeguards::tellWhatIsKept() {
  // The title is still empty when the stop came before the hand-off began.
  const std::string report = reportTitle_.empty() ? std::string("this run's report") : "this run's report " + reportTitle_;
  // The recorded outcome is asked first, because MAIL.IN can still lie in the stats directory
  // after it was sent, and its presence alone would suggest handing it over again.
  if (outcome_ == HandOffState::reached) {
    notice(report + " had reached the BBS in C:\\FBB before the stop, and the record of hand-offs says so; to "
           "finish the run: " + recoveryCommand() + " (it does not send that report again)");
    return;
  }
  if (outcome_ == HandOffState::undecided) {
    notice("whether " + report + " reached the BBS cannot be told (see above); " + recoveryCommand() +
           " counts it as sent and finishes the run");
    return;
  }
  dos::HostName mail;
  std::vector<dos::FoundFile> messages;
  // MAIL.IN is looked for before the message files it is made from: when both are there, the
  // report was already put together and the fuller advice applies. Anything that cannot be looked
  // up falls through to the last, most general message.
  if (hostPathOf(std::string(kStatsDirectory) + "\\MAIL.IN", mail) && mail.exists) {
    notice("no report of this run reached the BBS; " + keptAdvice());
  } else if (filesMatching(std::string(kStatsDirectory) + "\\*.PMI", messages) && !messages.empty()) {
    notice("no report of this run reached the BBS; its message files are kept in the stats directory, no MAIL.IN "
           "was made of them: to recover, run again: " + recoveryCommand());
  } else {
    notice("no report of this run was handed over: to recover, run again: " + recoveryCommand());
  }
}

}  // namespace corvelan
