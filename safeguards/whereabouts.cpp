// Where the run stands in stage 1: every delete of stage 1 works on names
// relative to the current directory, so a CD that failed (C:\FBB missing
// under a drive mapping one level too high) or a STATUS.BAT that left
// another directory current would delete the sysop's own files there. The
// run looks after its two directory changes and before its first deletes,
// and stops instead.
#include <cerrno>
#include <cstring>

#include "base/cause.h"
#include "base/failure.h"
#include "base/notice.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "safeguards/safeguards.h"
#include "stage/commandlines.h"

namespace corvelan {

namespace {

constexpr std::string_view kBbsDirectory = "FBB";
constexpr std::string_view kStatsDirectory = "FBB\\STATS";

std::string dosDirectory(char drive, const std::string& directory) {
  return std::string(1, drive) + ":\\" + directory;
}

}  // namespace

void Safeguards::checkWhereTheRunIs(Run& run, std::uint16_t commandLine, bool after) {
  const bool bbsOnly = after && commandLine == step::kChangeToBbs;
  const std::string_view wanted = bbsOnly ? kBbsDirectory : kStatsDirectory;
  const bool driveMatters = !after;
  const char drive = drives_.currentDrive();
  if (drives_.currentDirectory('C') == wanted && (!driveMatters || drive == 'C')) return;

  run.at(Stage::preparation, static_cast<std::uint16_t>(step::kDirectoryCheck + commandLine));
  const std::string wantedDos = dosDirectory('C', std::string(wanted));
  const std::string root = drives_.isMapped('C') ? drives_.root('C') : std::string();
  const std::string mapping = "CORVELAN_DRIVE_C=" + (root.empty() ? std::string("(not set)") : root);
  dos::HostName host;
  const bool found = hostPathOf(wantedDos, host);
  const std::string wantedHost = found ? host.path : root + "/" + std::string(wanted);
  const bool missing = !found || !host.exists || host.type != dos::HostEntry::Type::directory;
  std::string why;
  if (missing) {
    why = wantedDos + " (" + wantedHost + ") is missing or no directory, so " +
          std::string(preparationCommand(after ? commandLine : step::kChangeToStats)) +
          " failed; is " + mapping + " the directory that holds FBB (a level too high or too low)?";
    noteFailureFile(wantedDos, wantedHost);
    noteHostError(found && host.exists ? ENOTDIR : ENOENT);
  } else {
    const char where = driveMatters ? drive : 'C';
    const std::string current = dosDirectory(where, drives_.currentDirectory(where));
    dos::HostName currentHost;
    const std::string currentPath = hostPathOf(current, currentHost) ? currentHost.path : std::string("?");
    why = "the current directory is " + current + " (" + currentPath + "), not " + wantedDos + " (" + wantedHost +
          "; " + mapping + ")";
    if (commandLine == step::kDeleteAfterBatch) why += ": STATUS.BAT left it so; let it end where it began";
    if (where != 'C') why += ": start the run with its working directory inside " + root;
    noteFailureFile(current, currentPath);
  }
  if (!after) noteCommandNotRun();
  notice("nothing is deleted, the run stops here: " + why);
  raiseFailure(failure::pathNotFound);
}

}  // namespace corvelan
