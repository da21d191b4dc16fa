/*
 * Puts a failed run into one line: where it stopped, then why. placeDescription names the place
 * from the command line tables, the table of places or the bare numbers. failureCauseLine adds the
 * most exact reason it has: the recorded one, then what the drive and interpreter checks find,
 * then the file with its host error, and last the general text of the failure. Those checks look
 * at the file system as it is now, after the failure.
 */
#include "diagnostics/causes.h"

#include <algorithm>

#include "dos/hosterrors.h"
#include "diagnostics/diagnose.h"
#include "stage/commandlines.h"
#include "diagnostics/startup.h"
#include "stage/places.h"

namespace corvelan {

namespace {

// Places where a command line is run: two whole stages, and a single step of the partner messages,
// which is why that one is compared by both numbers.
bool runsCommand(FailurePlace place) {
  const FailurePlace join = placeOf(step::PartnerMessages::joinMessages);
  return place.high == static_cast<std::uint16_t>(Stage::preparation) ||
         place.high == static_cast<std::uint16_t>(Stage::finalCommands) ||
         (place.high == join.high && place.low == join.low);
}

}  // namespace

std::string placeDescription(FailurePlace place, bool commandNotRun) {
  const std::string stage = "stage " + std::to_string(place.high) + ", ";
  const auto command = [&](std::string_view line) {
    return stage + (commandNotRun ? "stopped before command line " : "running command line ") +
           std::to_string(place.low) + ", " + std::string(line);
  };
  // A number without a command line falls through to the table of places below.
  if (place.high == static_cast<std::uint16_t>(Stage::preparation) && !preparationCommand(place.low).empty()) {
    return command(preparationCommand(place.low));
  }
  if (place.high == static_cast<std::uint16_t>(Stage::finalCommands) && !finalCommand(place.low).empty()) {
    return command(finalCommand(place.low));
  }
  for (const PlaceEntry& p : kPlaces) {
    if (p.place.high == place.high && p.place.low == place.low) {
      std::string where(p.where);
      // The table's texts are those of doc/failures.md, commands in backquotes.
      where.erase(std::remove(where.begin(), where.end(), '`'), where.end());
      return where;
    }
  }
  // Keeps the description from ever being empty when a place is in no table.
  return stage + "step " + std::to_string(place.low);
}

std::string failureCauseLine(const RunFailure& failure, FailurePlace place, const FailureCause& cause,
                             dos::FileSystem& fs, const dos::Drives& drives,
                             const std::vector<std::string>& environment) {
  // Before the first command line the place stands for several checks:
  // where the one that stopped the run is known, it alone is named.
  const FailurePlace lock = placeOf(Stage::preparation, step::kStationLock);
  // Only with a recorded reason or file name is the shared place shortened; otherwise its full
  // table text is kept.
  const bool known = !cause.why.empty() || !cause.dosName.empty();
  std::string line = "failed in " +
                     (place.high == lock.high && place.low == lock.low && known
                          ? std::string("stage 1, before its first command line")
                          : placeDescription(place, cause.commandNotRun)) +
                     ": ";
  if (!cause.why.empty()) return line + cause.why;
  // Only these two failures at a command line count as the interpreter's; others go on to the file
  // name and general text.
  const bool interpreterFailed = runsCommand(place) && (failure.number == failure::illegalFunctionCall ||
                                                        failure.number == failure::outOfMemory);
  if (interpreterFailed && failure.kind == FailureKind::numbered) {
    // A mapping one level off: the interpreter is missing because the
    // station is elsewhere, and linking one here would begin a second.
    if (drives.isMapped('C')) {
      const std::string off = mappingOffText(drives.root('C'), stationsOneLevelOff(fs, drives.root('C')));
      if (!off.empty()) return line + off;
    }
    Findings findings;
    checkDrives(fs, drives, findings);
    // Drives come first, as a broken mapping also hides the interpreter. Unless the first finding
    // is a problem, the drive findings are dropped and the interpreter is checked.
    if (findings.empty() || findings.front().level != Level::problem) {
      findings.clear();
      checkInterpreter(fs, drives, environment, cause.hostError, findings);
    }
    for (const Finding& f : findings) {
      if (f.level == Level::problem) return line + f.text;
    }
    // The checks found no problem, so the host error of the failed start is told, if there was
    // one.
    if (cause.hostError != 0) return line + "the interpreter could not be started: " + dos::hostErrorText(cause.hostError);
    return line + std::string(failureText(failure));
  }
  // Gives the DOS name, the host path in brackets when known, and then the host's error in
  // preference to the failure's text.
  if (!cause.dosName.empty()) {
    line += cause.dosName;
    if (!cause.hostPath.empty()) line += " (" + cause.hostPath + ")";
    line += ": ";
    line += cause.hostError != 0 ? dos::hostErrorText(cause.hostError) : std::string(failureText(failure));
    return line;
  }
  const FailurePlace openList = placeOf(step::PartnerScan::openList);
  if (failure.number == failure::fileAlreadyOpen && place.high == openList.high && place.low == openList.low) {
    return line + "STATUS.BAT has as many lines as bytes (empty, or without a line end), so it is still open";
  }
  return line + std::string(failureText(failure));
}

}  // namespace corvelan
