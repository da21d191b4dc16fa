/*
 * Takes the run through its stages in a fixed order and turns what stops it into one RunEnding.
 * The stages share the Run: its position, its channels and its context, where the report number is
 * left. Safeguards and observer may be null, and the same steps then run without them.
 */
#include "sequence/sequence.h"

#include <array>
#include <new>
#include <string_view>

#include "base/stop.h"
#include "report/messages.h"
#include "report/reporttext.h"
#include "stage/commandlines.h"
#include "stage/reading.h"
#include "stats/scan.h"

namespace corvelan {

namespace {

// Runs the lines in order, counting steps from 1, so lines[0] is step 1. The checks are tied to
// step numbers: moving a line in its table means moving the step constants with it.
template <std::size_t N>
void runCommands(Run& run, Stage stage, const std::array<std::string_view, N>& lines, Safeguards* safeguards) {
  for (std::size_t i = 0; i < N; ++i) {
    const auto n = static_cast<std::uint16_t>(i + 1);
    // Set before the checks and the command, so that a failure in either is placed at this step.
    run.at(stage, n);
    const bool preparing = safeguards != nullptr && stage == Stage::preparation;
    if (preparing && (n == step::kFirstDelete || n == step::kDeleteAfterBatch)) {
      // The last argument is false for the checks ahead of a delete and true for those after a
      // change of directory.
      safeguards->checkWhereTheRunIs(run, n, false);
    }
    if (preparing && n == step::kLogFolderCopy) safeguards->checkLogFolder();
    if (safeguards != nullptr && stage == Stage::finalCommands && n == step::kHandOff) {
      // When this says no, the line is neither handed over nor run, and the loop goes on with the
      // next step.
      if (safeguards->mayHandOver(run)) safeguards->handOver(run, lines[i]);
    } else {
      run.commands.runCommand(lines[i]);
    }
    if (preparing && (n == step::kChangeToBbs || n == step::kChangeToStats)) safeguards->checkWhereTheRunIs(run, n, true);
  }
}

}  // namespace

void runPreparationCommands(Run& run, Safeguards* safeguards) {
  runCommands(run, Stage::preparation, kPreparationCommandLines, safeguards);
}

void readReportNumber(Run& run) {
  ChannelTable& ch = run.channels;
  run.at(step::ReportNumber::openBatch);
  ch.openForReading(channel::kBatch, "STATUS.BAT");
  const ReadingEnd end = readWithinFileSize(run, channel::kBatch, step::ReportNumber::readBatch, [&](std::int64_t) {
    // Each line replaces the one before, so at the end of the file this holds the last: "REM 07"
    // gives the number "07", an empty last line an empty number.
    run.context.currentLine = ch.readLine(channel::kBatch);
    return true;
  });
  if (end == ReadingEnd::endOfFile) {
    ch.closeAllChannels();
    run.context.reportNumber = rightPart(run.context.currentLine, 2);
  }
  // A STATUS.BAT with as many lines as bytes: channel 1 stays open and the
  // report number empty; the partner list's open then finds it in use.
}

void runFinalCommands(Run& run, Safeguards* safeguards) {
  if (safeguards != nullptr) safeguards->startReadingMail();
  runCommands(run, Stage::finalCommands, kFinalCommandLines, safeguards);
}

void runStages(Run& run, StageObserver* observer, Safeguards* safeguards) {
  const auto announce = [&](Stage stage) {
    if (observer != nullptr) observer->beforeStage(run, stage);
  };
  if (safeguards != nullptr) safeguards->lockStation(run);
  announce(Stage::preparation);
  runPreparationCommands(run, safeguards);
  announce(Stage::reportNumber);
  readReportNumber(run);
  announce(Stage::partnerScan);
  scanPartners(run);
  announce(Stage::reportText);
  if (writeReportText(run)) {
    announce(Stage::partnerMessages);
    writePartnerMessages(run);
  }
  announce(Stage::finalCommands);
  runFinalCommands(run, safeguards);
}

RunEnding runToEnd(Run& run, Console& console, StageObserver* observer,
                   const std::function<void(const RunFailure&)>& beforeReport, Safeguards* safeguards) {
  RunFailure failure;
  try {
    runStages(run, observer, safeguards);
    run.at(step::Ending::closeChannels);
    return RunEnding{endRun(run.place, run.channels, console), std::nullopt};
  } catch (const RunError& e) {
    failure = e.failure();
  } catch (const std::bad_alloc&) {
    failure = RunFailure{FailureKind::numbered, failure::outOfMemory};
  } catch (const RunStopped& stop) {
    // Goes on until one pass closes everything without a throw; each throw leaves one open channel
    // fewer, so the loop ends.
    for (;;) {
      try {
        run.channels.closeAllChannels();
        break;
      } catch (const RunError&) {
        // that channel is freed; the others are still closed
      }
    }
    // Returns from inside the handler, past beforeReport and failRun below.
    return RunEnding{255, std::nullopt, stop.signal(), stop.when()};
  }
  if (beforeReport) beforeReport(failure);
  return RunEnding{failRun(failure, run.place, run.channels, console), failure};
}

}  // namespace corvelan
