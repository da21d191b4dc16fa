#include "safeguards/safeguards.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "base/cause.h"
#include "base/failure.h"
#include "base/notice.h"
#include "dos/hosterrors.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "safeguards/leftovers.h"

namespace corvelan {

namespace {

constexpr std::string_view kWaitVariable = "CORVELAN_HANDOFF_WAIT=";
constexpr std::string_view kLogFolder = "C:\\FBB\\SYSTEM\\LOG";
constexpr std::string_view kBbsDirectory = "C:\\FBB";
constexpr std::string_view kStatsDirectory = "C:\\FBB\\STATS";
// The BBS takes a lock older than this for one left behind, and removes it.
constexpr std::int64_t kStaleLockSeconds = 3600;
constexpr std::chrono::milliseconds kPoll(250);

// Names the copy of the log folder must not bring into the stats directory:
// what the run would run, join into MAIL.IN or hand to the BBS, and the
// station's own files.
bool forbiddenInLogFolder(std::string_view dosName) {
  if (dosName == "STATUS.BAT" || dosName == "STATUS.2SA") return true;
  const std::size_t dot = dosName.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = dosName.substr(dot + 1);
  return ext == "BAT" || ext == "COM" || ext == "EXE" || ext == "PMI" || ext == "IN";
}

std::string typeName(const dos::HostName& host) {
  return host.type == dos::HostEntry::Type::directory ? "a directory" : "no regular file";
}

}  // namespace

int handoffWaitSeconds(const std::vector<std::string>& environment) {
  for (const std::string& e : environment) {
    if (!e.starts_with(kWaitVariable)) continue;
    const std::string value = e.substr(kWaitVariable.size());
    if (!value.empty() && value.size() <= 6 && value.find_first_not_of("0123456789") == std::string::npos) {
      return std::stoi(value);
    }
    notice(e + " is no whole number of seconds (0 to 999999); the hand-off waits " +
           std::to_string(kDefaultHandoffWait) + " s");
  }
  return kDefaultHandoffWait;
}

Safeguards::Safeguards(dos::FileSystem& fs, const dos::Drives& drives, int handoffWaitSeconds, Clock& clock)
    : fs_(fs), drives_(drives), waitSeconds_(handoffWaitSeconds), clock_(clock) {}

bool Safeguards::hostPathOf(std::string_view dosName, dos::HostName& host) {
  dos::QualifiedName q;
  return dos::qualifyNameOrRefuse(dosName, drives_, q) == 0 && dos::resolveHostName(fs_, drives_, q, host) == 0;
}

bool Safeguards::filesMatching(std::string_view pattern, std::vector<dos::FoundFile>& files) {
  dos::QualifiedName q;
  return dos::qualifyNameOrRefuse(pattern, drives_, q) == 0 && dos::findFiles(fs_, drives_, q, files) == 0;
}

void Safeguards::lockStation(Run& run) {
  run.at(Stage::preparation, step::kStationLock);
  if (!drives_.isMapped('C')) return;  // no station: the first command line fails
  const std::string& root = drives_.root('C');
  stationLock_ = dos::UniqueFd(fs_, fs_.lockExclusive(root));
  if (stationLock_) {
    keepLeftovers();
    return;
  }
  const int error = -stationLock_.error();
  if (error == EWOULDBLOCK) {
    notice("another run holds the station (C: is " + root + "): this run stops before it changes anything");
    raiseFailure(failure::permissionDenied);
  }
  // A root that is missing makes the first command line fail, as it always
  // did; a file system without locks leaves runs unguarded, which is said.
  if (error != ENOENT && error != ENOTDIR) {
    notice("the station's lock cannot be taken on C: (" + root + "): " + std::strerror(error) +
           "; nothing keeps a second run from starting meanwhile");
  }
  keepLeftovers();
}

void Safeguards::checkLogFolder() {
  std::vector<dos::FoundFile> files;
  if (!filesMatching(std::string(kLogFolder) + "\\*.*", files)) return;  // the copy finds nothing either
  std::string names;
  for (const dos::FoundFile& f : files) {
    if (!forbiddenInLogFolder(f.dosName)) continue;
    if (!names.empty()) names += ", ";
    names += f.dosName;
  }
  if (names.empty()) return;
  noteCommandNotRun();
  notice(std::string(kLogFolder) + " holds " + names +
         ": the copy of the log folder would bring programs, batch files, messages or import files into the "
         "stats directory, or replace STATUS.BAT or STATUS.2SA; nothing has been copied, remove them from the "
         "log folder");
  raiseFailure(failure::permissionDenied);
}

dos::CommandOutcome Safeguards::handOver(Run& run, std::string_view commandLine) {
  std::vector<dos::FoundFile> mail;
  if (!filesMatching("*.IN", mail) || mail.empty()) return run.commands.runCommand(commandLine);  // nothing to hand over

  // The BBS's lock, held from the wait to the end of the command line.
  struct HeldLock {
    dos::FileSystem& fs;
    std::string path;
    void release() {
      if (!path.empty()) fs.removeFile(std::exchange(path, std::string()));
    }
    ~HeldLock() { release(); }
  } held{fs_, std::string()};
  dos::HostName bbs;
  if (hostPathOf(kBbsDirectory, bbs) && bbs.exists && bbs.type == dos::HostEntry::Type::directory) {
    waitForTheBbs(bbs.path + "/mail.lck");
    held.path = bbs.path + "/mail.lck";
  }
  // The copy replaces nothing in C:\FBB: a mail.in another tool drops there
  // meanwhile, without the lock, stays as it is.
  const bool guarded = !held.path.empty();
  const dos::CommandOutcome outcome =
      guarded ? run.commands.runCommandWith(commandLine, {std::string(dos::kNoReplaceVariable) + "=" + bbs.path})
              : run.commands.runCommand(commandLine);
  held.release();
  if (outcome.failed()) {
    dos::HostName appeared;
    if (guarded) {
      if (hostPathOf(std::string(kBbsDirectory) + "\\MAIL.IN", appeared) && appeared.exists) {
        dos::HostName ours;
        if (hostPathOf(std::string(kStatsDirectory) + "\\MAIL.IN", ours) && ours.exists &&
            sameFileBytes(fs_, ours.path, appeared.path)) {
          // Stopped once the file had its place: the BBS has this report.
          notice("the hand-off to the BBS stops: " + std::string(commandLine) + " did not complete (" + outcome.cause +
                 "), but MAIL.IN had reached " + appeared.path + " already: do not hand it over again; the next run "
                 "keeps MAIL.IN and the message files aside as a report handed over");
          raiseFailure(outcome.failure);
        }
        stopHandOff(failure::permissionDenied,
                    "a mail.in appeared in " + bbs.path + " while MAIL.IN was copied there (" + appeared.path +
                        ", put there without the BBS's lock); it is taken for one the BBS has not imported yet, "
                        "kept and not replaced",
                    true);
      }
    }
    stopHandOff(outcome.failure, std::string(commandLine) + " did not complete: " + outcome.cause, true);
  }
  return outcome;
}

void Safeguards::waitForTheBbs(const std::string& lock) {
  const auto deadline = clock_.now() + std::chrono::seconds(waitSeconds_);
  for (;;) {
    dos::HostName waiting;
    const bool mailThere = hostPathOf(std::string(kBbsDirectory) + "\\MAIL.IN", waiting) && waiting.exists;
    if (mailThere && waiting.type != dos::HostEntry::Type::regular) {
      stopHandOff(failure::pathFileAccessError, "C:\\FBB\\MAIL.IN (" + waiting.path + ") is " + typeName(waiting) +
                                                    ", which the BBS cannot import; remove it");
    }
    if (!mailThere) {
      const int created = fs_.createNew(lock);
      if (created == 0) {
        // Under the lock nothing but this run puts a mail.in there.
        if (!(hostPathOf(std::string(kBbsDirectory) + "\\MAIL.IN", waiting) && waiting.exists)) return;
        fs_.removeFile(lock);
      } else if (created == -EEXIST) {
        dos::EntryStatus status;
        if (fs_.entryStatus(lock, status) == 0 && clock_.wallSeconds() - status.modified > kStaleLockSeconds) {
          notice("removing " + lock + ", a lock older than an hour that nobody holds any more (as the BBS does)");
          fs_.removeFile(lock);
          continue;
        }
      } else {
        stopHandOff(dos::failureForHostError(dos::HostOperation::openForWriting, -created),
                    "the BBS's lock " + lock + " cannot be created: " + std::strerror(-created));
      }
    }
    const auto now = clock_.now();
    if (now >= deadline) {
      const std::string waited = std::to_string(waitSeconds_) + " s";
      if (mailThere) {
        stopHandOff(failure::permissionDenied, "the BBS has not taken the previous C:\\FBB\\MAIL.IN (" + waiting.path +
                                                   ") within " + waited + "; it is kept and not replaced");
      }
      stopHandOff(failure::permissionDenied,
                  lock + " has been held for " + waited + " (the BBS is importing, or a lock was left behind)");
    }
    clock_.sleepFor(std::min<std::chrono::steady_clock::duration>(kPoll, deadline - now));
  }
}

void Safeguards::stopHandOff(int failure, const std::string& why, bool commandRan) {
  if (!commandRan) noteCommandNotRun();
  dos::HostName stats, mail, bbs;
  const std::string statsPath = hostPathOf(kStatsDirectory, stats) ? stats.path : std::string(kStatsDirectory);
  const std::string mailPath =
      hostPathOf(std::string(kStatsDirectory) + "\\MAIL.IN", mail) ? mail.path : statsPath + "/mail.in";
  const std::string bbsPath = hostPathOf(kBbsDirectory, bbs) ? bbs.path : std::string(kBbsDirectory);
  notice("the hand-off to the BBS stops: " + why);
  // Copied under another name and renamed, so the BBS never takes half a file.
  notice("MAIL.IN and the message files are kept in " + statsPath + "; when the cause is mended and " + bbsPath +
         " holds no mail.in, hand it over by hand (cp " + mailPath + " " + bbsPath + "/mail.in.new && mv " + bbsPath +
         "/mail.in.new " + bbsPath + "/mail.in), then delete the .pmi and .in files there");
  raiseFailure(failure);
}

}  // namespace corvelan
